#pragma once
// The loader form as a Win32 child dialog: the whole client area of the main window, built from
// dialog template 101 and its initialisation data (the port list). The form's logic (FormLogic)
// decides everything the form shows and does; this view only carries it out with the dialog's
// controls: fields by control identifier, message boxes, the tone, the buttons' state, the file
// dialog, the 200 ms timer, and the jobs, which run on a worker thread and come back as posted
// messages. Only the window's thread touches the controls.
//
// Beside the template's controls the view makes its own progress bar over the template's place
// holder (1001), and Cancel with the line that says what the loader waits for, in the free room of
// the progress group box; the template's controls keep their places.

#include "form/FormLogic.h"
#include "form/FormView.h"
#include "win/ModalTracker.h"
#include "win/TonePlayer.h"
#include "win/WinJobRunner.h"

#include <windows.h>

#include <deque>
#include <optional>
#include <string>

class TargetSupply;

class CTolvaneLoaderPCView : private FormView {
public:
    // modal: where the view's boxes and dialogs count as open, for the frame's close.
    CTolvaneLoaderPCView(HINSTANCE instance, ModalTracker& modal);
    // Stops a running action and waits for it; the session then closes the port and deletes the
    // working files of an unfinished round.
    ~CTolvaneLoaderPCView() override;
    CTolvaneLoaderPCView(const CTolvaneLoaderPCView&) = delete;
    CTolvaneLoaderPCView& operator=(const CTolvaneLoaderPCView&) = delete;

    // Creates the form as a child of the frame; false when the template cannot be made.
    bool Create(HWND frame);
    HWND Window() const { return m_form; }
    // The form's size in pixels, as its template gives it.
    SIZE Size() const;

    // The port the initial update opens: "COM1" unless set here.
    void SetStartPort(const std::string& portText) { m_logic.SetStartPort(portText); }
    // A target the program supplies itself; the initial update then opens its line.
    void SetTargetSupply(TargetSupply* supply) { m_logic.SetTargetSupply(supply); }
    // Resets the form and the session and opens the start port (again, for New and Open).
    void OnInitialUpdate() { m_logic.OnInitialUpdate(); }

    // The window is closing. True when it may close now (the port is closed and the working
    // files deleted); false while a running action is being stopped: the frame gets WM_CLOSE again
    // when it has ended.
    bool RequestClose() { return m_logic.RequestClose(); }
    bool Busy() const { return m_logic.Busy(); }

    // The keyboard focus within the form, kept while the frame is inactive.
    void SaveFocus();
    void RestoreFocus();
    // Tab, the arrow keys, Enter and Esc within the form; true when the message was the form's.
    bool PreTranslateMessage(MSG& message);

private:
    enum Message : UINT {
        kJobEnded = WM_APP + 1,
        kShowBoxes,
        kAskForFile,
    };
    struct Box {
        BoxKind kind;
        std::wstring text;
    };
    struct FileRequest {
        FileQuestion question;
        FileAnswer answer;
    };

    static INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void OnCommand(int control);
    bool MakeOwnControls();
    HWND MakeControl(const wchar_t* className, DWORD style, DWORD extendedStyle, const RECT& units, int id);
    void ShowWaitingBoxes();
    void AnswerFileRequest();
    HWND Control(int id) const { return ::GetDlgItem(m_form, id); }

    // FormView.
    void SetField(FormField field, const std::string& text) override;
    std::string PortText() const override;
    void SetProgressBar(int percent) override;
    void ShowBox(BoxKind kind, const std::string& text) override;
    void Beep() override;
    void ShowBusy(bool busy) override;
    void DisableCancel() override;
    void AskForFile(const FileQuestion& question, FileAnswer answer) override;
    void StartTimer(int periodMs) override;
    void StopTimer() override;
    void RunJob(std::unique_ptr<FormJob> job) override;
    void CloseWindow() override;
    void AskToConfirm(const std::string& text, std::function<void(bool yes)> answer) override;
    void ShowVerdict(Verdict verdict, const std::string& text) override;
    void SetPortChoices(const std::vector<PortChoice>& choices) override;
    void ShowNextBoard(bool on) override;
    void ShowReplyTimeout(int seconds) override;
    void AppendLogLine(const std::string& line) override;
    void ShowLogPane(bool shown) override;
    void OpenFolder(const std::string& folder) override;

    HINSTANCE m_instance;
    ModalTracker& m_modal;
    std::wstring m_appTitle; // the caption of every box
    HWND m_frame = nullptr;
    HWND m_form = nullptr;
    HWND m_focus = nullptr; // the control that had the focus before the frame lost it
    HWND m_focusBeforeAction = nullptr; // the disabled buttons hand focus on; it comes back
    std::deque<Box> m_boxes; // shown one after another from the message loop
    std::optional<FileRequest> m_fileRequest;
    TonePlayer m_tones;
    FormLogic m_logic;
    WinJobRunner m_jobs; // after the form's logic: a running job ends before the logic goes
};
