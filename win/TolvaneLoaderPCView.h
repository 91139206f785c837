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
// the progress group box; the template's controls keep their places. The port box is made again
// owner-drawn, to show the names of the ports present beside them (PortListBox).
//
// The bench below the form is a dialog of its own (CBenchPane, template 102), which the main window
// places below the form. The keys work wherever the focus is in either: Esc stops a running job, F5
// runs Load and Verify, Enter presses the focused button, and Tab goes on from one to the other.

#include "form/FormLogic.h"
#include "form/FormView.h"
#include "win/BenchPane.h"
#include "win/ModalTracker.h"
#include "win/PortListBox.h"
#include "win/TonePlayer.h"
#include "win/WinJobRunner.h"

#include <windows.h>

#include <deque>
#include <functional>
#include <optional>
#include <string>

class FormSettings;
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

    // Creates the form and the bench as children of the frame; false when a template cannot be
    // made.
    bool Create(HWND frame);
    HWND Window() const { return m_form; }
    HWND Bench() const { return m_bench.Window(); }
    // The form's size in pixels, as its template gives it.
    SIZE Size() const;
    // The height the bench needs below the form, in pixels (less while its log pane is hidden).
    int BenchHeight() const { return m_bench.NeededHeight(); }
    // The frame puts the bench there, below the form.
    void PlaceBench(const RECT& area) { m_bench.Place(area); }
    // Called when the bench needs another height (its log pane shown or hidden).
    void SetLayoutChanged(std::function<void()> changed) { m_layoutChanged = std::move(changed); }
    // Called whenever a job begins (true) or has ended (false).
    void SetBusyChanged(std::function<void(bool busy)> changed) { m_busyChanged = std::move(changed); }

    // The port the initial update opens: "COM1" unless set here.
    void SetStartPort(const std::string& portText) { m_logic.SetStartPort(portText); }
    // A target the program supplies itself; the initial update then opens its line.
    void SetTargetSupply(TargetSupply* supply) { m_logic.SetTargetSupply(supply); }
    // What the form remembers across restarts, and where its board log goes; before the initial
    // update.
    void SetSettings(FormSettings* settings) { m_logic.SetSettings(settings); }
    void SetBoardLog(const std::string& path) { m_logic.SetBoardLog(path); }
    // The form's logic, for the program's own runs (a picture of the window after some boards).
    FormLogic& Logic() { return m_logic; }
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
    // The keys of the form and the bench (see above), and Tab and the arrow keys within each; true
    // when the message was theirs.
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
        std::function<void(bool yes)> answer; // set for a question with Yes and No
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
    // The form or the bench, whichever holds the window; null for neither.
    HWND DialogOf(HWND window) const;
    bool OnKey(const MSG& message, HWND dialog);
    // Tab from the last control of the form or the bench goes on to the other (Shift+Tab back).
    bool TabAcross(HWND focus, HWND dialog);
    // Gives the control of the form or the bench the focus.
    void FocusControl(HWND control);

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
    std::function<void()> m_layoutChanged;
    std::function<void(bool busy)> m_busyChanged;
    TonePlayer m_tones;
    PortListBox m_ports;
    FormLogic m_logic;
    CBenchPane m_bench; // after the form's logic, which it forwards to
    WinJobRunner m_jobs; // after the form's logic: a running job ends before the logic goes
};
