#pragma once
// The bench below the loader form, a child dialog of the main window from template 102: Load and
// Verify and its switch for the next board, the reply time limit, the large verdict (passed in
// green, failed in red), what the loader waits for in full, the counts of the session's boards
// with their reset, and the board log's pane with its switch and its folder. It only shows what the
// form's logic gives it and forwards the user's clicks there. Only the window's thread touches it.

#include "form/FormView.h"
#include "win/GdiObject.h"

#include <windows.h>

#include <string>

class FormLogic;

class CBenchPane {
public:
    CBenchPane(HINSTANCE instance, FormLogic& logic);
    ~CBenchPane();
    CBenchPane(const CBenchPane&) = delete;
    CBenchPane& operator=(const CBenchPane&) = delete;

    // Creates the bench as a child of the main window, not placed yet; false when it cannot be made.
    bool Create(HWND frame);
    HWND Window() const { return m_pane; }
    HWND Control(int id) const { return ::GetDlgItem(m_pane, id); }

    // The height it needs in pixels: down to the log pane's foot as the template has it, or to the
    // counts when the pane is hidden.
    int NeededHeight() const;
    // Where the main window puts it; the log pane, the verdict and the waiting line take the width,
    // the log pane the height.
    void Place(const RECT& area);

    void ShowVerdict(Verdict verdict, const std::string& text);
    void ShowCounts(const std::string& text);
    void ShowWaiting(const std::string& text);
    void ShowNextBoard(bool on);
    void ShowReplyTimeout(int seconds);
    void AppendLogLine(const std::string& line);
    void ShowLogPane(bool shown);
    bool LogPaneShown() const;
    // While a job runs, Load and Verify is off; the bench's other controls stay usable.
    void SetBusy(bool busy);
    bool LoadAndVerifyEnabled() const;

private:
    static INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR& result);
    void OnCommand(int control, int notification);
    void OnReplyTimeoutEdited(bool done);
    void SetTexts();
    // The verdict's font: the dialog's, twice as tall and bold, at the dialog's scale.
    void MakeVerdictFont();
    // The tooltip that shows the whole verdict when the mouse rests on it.
    void MakeVerdictTip();
    void Layout();
    // The template's rectangle of a control, in pixels at the dialog's scale.
    RECT Units(const RECT& units) const;
    void SetText(int id, const std::string& text);

    HINSTANCE m_instance;
    FormLogic& m_logic;
    HWND m_pane = nullptr;
    Verdict m_verdict = Verdict::None;
    int m_replySeconds = 0; // the reply time limit the field last showed
    bool m_showing = false; // the field is being written, not typed into
    HWND m_verdictTip = nullptr;
    UniqueFont m_verdictFont;
    UniqueBrush m_passedBrush;
    UniqueBrush m_failedBrush;
};
