#pragma once
// What the loader form needs from a window toolkit. The form's logic (FormLogic) decides what
// each field shows, which box says what, and when the buttons work; a view only carries that out
// with its toolkit's controls. Every call comes on the window's (GUI) thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The form's fields, each one control.
enum class FormField : std::uint8_t {
    Connection, // "Not connected", "Connected"
    Records, // records sent, as a number
    Percent, // "42%"
    HexFile, // the HEX file's path
    Verify, // read-back and verify status
    Port, // the port box's text
    Activity, // "Loading", "Reading", "Verifying"
    Waiting, // beside Cancel: what the loader waits for; empty when nothing
    BoardCounts, // below the form: "Passed: 3   Failed: 1"
};

// The large verdict of Load and Verify, below the form.
enum class Verdict : std::uint8_t {
    None, // nothing shown
    Passed, // in green
    Failed, // in red, with the reason
};

// One entry of the port list: the text that goes into the port box, and what the list shows
// beside it (the device's name: its by-id name and USB product, or its friendly name).
struct PortChoice {
    std::string text;
    std::string name;

    bool operator==(const PortChoice&) const = default;
};

// The two kinds of message box, both with an OK button only and the application's title as
// caption: the application's box, owned by the main window, with the exclamation icon; the
// form's own box, owned by the form, with no icon.
enum class BoxKind : std::uint8_t { Application, View };

// One question to the open-file dialog.
struct FileQuestion {
    std::string title;
    std::string filterName; // as the dialog lists it, "Hex Files (*.Hex)"; empty: all files
    std::string pattern; // "*.hex"
};

// Work that must not run on the window's thread (everything that waits on the line), and what
// to do with its result once it has ended.
class FormJob {
public:
    virtual ~FormJob() = default;
    // On a worker thread. Touches no control.
    virtual void Run() = 0;
    // On the window's thread, after Run has returned.
    virtual void Complete() = 0;
};

class FormView {
public:
    // The chosen path; empty when the user cancelled.
    using FileAnswer = std::function<void(const std::string& path)>;

    virtual ~FormView() = default;

    // Shows the text in the field. The port box: the first list entry that is the text, else the
    // first that begins with it (case ignored), else the text itself in its edit field.
    virtual void SetField(FormField field, const std::string& text) = 0;
    // What the user typed or picked in the port box.
    virtual std::string PortText() const = 0;
    // The progress bar, 0 to 100.
    virtual void SetProgressBar(int percent) = 0;

    // Shows the box and may return before the user closes it. A text of several lines ("\n")
    // shows them as they are.
    virtual void ShowBox(BoxKind kind, const std::string& text) = 0;
    // A question with Yes and No, the application's title as caption, owned by the main window.
    // The answer comes on the window's thread, now or later, exactly once (No when the box is
    // closed another way).
    virtual void AskToConfirm(const std::string& text, std::function<void(bool yes)> answer) = 0;
    // A 1000 Hz tone for a second, or the toolkit's nearest.
    virtual void Beep() = 0;

    // While a job runs: the five buttons and Load and Verify disabled (and New and Open), Cancel
    // shown and usable.
    virtual void ShowBusy(bool busy) = 0;
    // Cancel was pressed: it stays shown, but cannot be pressed again.
    virtual void DisableCancel() = 0;

    // The open-file dialog. The answer comes on the window's thread, now or later, exactly once.
    virtual void AskForFile(const FileQuestion& question, FileAnswer answer) = 0;

    // Calls FormLogic::OnTimer every periodMs until StopTimer.
    virtual void StartTimer(int periodMs) = 0;
    virtual void StopTimer() = 0;

    // Runs job->Run() on a worker thread, then job->Complete() on the window's thread. One job at
    // a time: the form starts none while one runs. A view that goes away with a job running first
    // raises the form's cancel (FormLogic::Shutdown), waits for Run to return and drops the job
    // without Complete.
    virtual void RunJob(std::unique_ptr<FormJob> job) = 0;

    // A close the form held back (FormLogic::RequestClose) may go ahead now.
    virtual void CloseWindow() = 0;

    // The bench, below the form.
    // The large verdict of the last board of Load and Verify.
    virtual void ShowVerdict(Verdict verdict, const std::string& text) = 0;
    // The port list, each time it is about to open: the ports present first, then COM1 to COM30.
    // The text in the port box stays as it is.
    virtual void SetPortChoices(const std::vector<PortChoice>& choices) = 0;
    // The state of the bench's own controls, as the form starts or the settings give it.
    virtual void ShowNextBoard(bool on) = 0;
    virtual void ShowReplyTimeout(int seconds) = 0;
    // The board log's pane: a line per board, and whether the pane is shown.
    virtual void AppendLogLine(const std::string& line) = 0;
    virtual void ShowLogPane(bool shown) = 0;
    // Opens the folder in the desktop's file manager.
    virtual void OpenFolder(const std::string& folder) = 0;
};
