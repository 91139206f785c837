#pragma once
// The loader form's logic, the same for every window: what each field shows and when, the five
// buttons with their preconditions and messages, Cancel and what the line beside it says (what the
// loader waits for, and for how long), the 200 ms refresh, the completion beep and box, the busy
// state, closing during an action, and the power-ups of a supplied target.
//
// Board after board: Connect Target takes the port typed in the port box first, and a new board
// whenever the last one's link is of no further use; Verify on a board that has sent its image
// (or none connected) waits for a board to power up and reads it. Once connected, a target silent
// for the reply time limit (10 s unless set) ends the action.
//
// The bench below the form: Load and Verify runs a whole board (connect, wait for the power-up,
// load, verify) and ends in a large verdict instead of the success boxes; with "Next board
// automatically" it goes on with the next board until Cancel. The boards of the session are
// counted and each one's record goes to the window's board log. The last port and HEX file, the
// reply time limit and the bench's switches are remembered in the settings. A window implements FormView, forwards its
// buttons, its timer and its close request here, and does nothing else on its own.
//
// Every session action runs as a job off the window's thread (FormView::RunJob): the window never
// waits on the line. While a job runs the buttons are disabled, Cancel is offered, and the timer
// shows the progress the session publishes; with no job running the timer is stopped. The form
// reads the session only through its published progress and the outcomes of its actions.
//
// All members are called on the window's thread.

#include "engine/BoardRecord.h"
#include "engine/Session.h"
#include "form/BoardBook.h"
#include "form/FormSettings.h"
#include "form/FormView.h"
#include "form/OutcomeNotices.h"
#include "serial/PortList.h"

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>

class MemoryLine;
class TargetSupply;

class FormLogic {
public:
    static constexpr int kRefreshMs = 200;
    static constexpr std::chrono::seconds kDefaultReplyTimeout { 10 };

    explicit FormLogic(FormView& view);
    // The view has ended a running job before (Shutdown, then waited for it). The session then
    // closes the port and deletes the working files of an unfinished round.
    ~FormLogic();
    FormLogic(const FormLogic&) = delete;
    FormLogic& operator=(const FormLogic&) = delete;

    // The port the initial update opens: the remembered one, else "COM1", unless set here.
    void SetStartPort(std::string portText)
    {
        m_startPort = std::move(portText);
        m_startPortGiven = true;
    }
    const std::string& StartPort() const { return m_startPort; }
    // A target the program supplies itself; the initial update then opens its line.
    void SetTargetSupply(TargetSupply* supply) { m_supply = supply; }
    // A line inside the process (a simulated target's, where there is no pseudo-terminal) that the
    // port text `name` opens from now on, at the initial update and with Re-Set COM.
    void AddMemoryLine(const std::string& name, std::shared_ptr<MemoryLine> line);
    // The reply time limit: once connected, a target silent this long ends the action. From the
    // next action on.
    void SetReplyTimeout(std::chrono::milliseconds limit);
    std::chrono::milliseconds ReplyTimeout() const { return m_replyTimeout; }
    // Where the form remembers things across restarts; null: nowhere. Read by the initial update.
    void SetSettings(FormSettings* settings) { m_settings = settings; }
    // The window's board log: a JSON line per board. Empty: none.
    void SetBoardLog(std::string path) { m_boards.SetLog(std::move(path)); }
    // Where the port list looks for the ports present; tests point it at a tree of their own.
    void SetPortRoots(PortRoots roots) { m_portRoots = std::move(roots); }

    // Resets the fields and the session and opens the start port (again, for New and Open).
    void OnInitialUpdate();
    // The buttons.
    void OnConnectTarget();
    void OnStartLoading();
    void OnBrowse();
    void OnVerify();
    void OnResetCom();
    void OnCancel();
    // The view's timer.
    void OnTimer();

    // The bench.
    void OnLoadAndVerify();
    void OnNextBoard(bool on);
    void OnReplyTimeout(int seconds);
    void OnResetCounts();
    void OnShowLog(bool shown);
    void OnOpenLogFolder();
    // The port list is about to open.
    void OnPortListOpening();
    // Load and Verify board after board until that many boards have ended, then stop: a run of a
    // given length, as for a picture of the window.
    void RunBoards(int count);
    // Browse with the path already chosen.
    void ChooseHexFile(const std::string& path) { OnHexFileAnswer(path); }
    int Passed() const { return m_boards.Passed(); }
    int Failed() const { return m_boards.Failed(); }

    // The window is closing. True when it may close now (the port is closed and the working files
    // deleted). False while a running job is being stopped, FormView::CloseWindow follows; or while
    // the user is asked whether to stop a load that is erasing or loading the target.
    bool RequestClose();
    // The view goes away: a running job is told to stop, and its end is not reported.
    void Shutdown();

    bool Busy() const { return m_busy; }
    // For a view that says more than the form (tests, a title); the session's own interface only.
    const Session& GetSession() const { return m_session; }

private:
    template <typename Work, typename Report> class ActionJob;

    // Runs work() as a job and report(result) once it has ended, unless the window is closing.
    // anticipated: what the line beside Cancel says until the session names its stage.
    template <typename Work, typename Report> void RunAction(SessionStage anticipated, Work work, Report report);
    // The job has ended; false when its result is not to be reported.
    bool EndAction();

    // What the worker brings back from connecting, with the port applied first when asked.
    struct Connection {
        std::optional<PortOutcome> port; // set when the port was applied and failed
        PortFailure portFailure;
        ConnectOutcome connect = ConnectOutcome::PortNotReady;
    };
    // On the worker: applies portText first when apply is set (on line when it names one inside
    // the process), then connects.
    Connection Connect(const std::string& portText, const std::shared_ptr<MemoryLine>& line, bool apply);
    // Why the port failed, the port text named where it named no device; on the worker.
    PortFailure PortFailureFor(const std::string& portText) const;
    // The port box holds another port than the one in use, or the port in use went away.
    bool PortToApply() const;
    // Takes the fields before a connect, and ends the board in hand unless its link is still of
    // use. True when the port in the box is to be opened first.
    bool BeginConnect();
    OutcomeDetail Detail(const std::string& hexProblem = {}) const;
    void CloseAfterStop();

    // What the session says of the board in hand, taken on the worker at the end of an action.
    struct BoardFacts {
        RoundTimes times;
        std::string hexSha256;
        int records = 0;
        int mismatches = 0;
        std::string device;
    };
    BoardFacts Facts() const;
    // The board in hand ended an action so; done: its record goes to the log now.
    void NoteBoard(BoardOutcome outcome, const BoardFacts& facts, const std::string& reason, bool done);
    // The board in hand is done (the next one begins, the window closes).
    void CloseBoard();
    void ShowCounts();
    void ReadSettings();
    void Remember(std::string_view key, const std::string& value);

    struct BoardRun;
    void ReportBoardRun(const BoardRun& run);
    // The next board of Load and Verify, when it is to go on.
    void NextBoardIfDue(BoardOutcome outcome);
    // Writes the fields to the view (false), or reads the port box back (true).
    void UpdateData(bool saveAndValidate);
    void Refresh(const SessionProgress& progress);
    void ShowWaiting(const SessionProgress& progress);
    void ShowWaitingText(const std::string& text);
    void SetBusy(bool busy);
    void Show(const std::optional<Notice>& notice);

    void OnHexFileAnswer(const std::string& path);
    void ReportChoice(ChooseOutcome outcome, const std::string& path, const std::string& problem);
    void ReportConnect(ConnectOutcome outcome);
    // Reports a Re-Set COM, or a port applied by another command: portText was applied.
    void ReportPort(PortOutcome outcome, const PortFailure& failure, const std::string& portText);
    void ReportLoad(LoadOutcome outcome, const OutcomeDetail& detail, const BoardFacts& facts);
    void ReportVerify(VerifyOutcome outcome, const OutcomeDetail& detail, const BoardFacts& facts);
    // The line inside the process a port text names, if it names one; the supplied target's line
    // is known by its name.
    std::shared_ptr<MemoryLine> MemoryLineNamed(const std::string& portText);
    // Opens the port for the initial update (false) or for Re-Set COM (true); on the worker.
    PortOutcome OpenPort(const std::string& portText, const std::shared_ptr<MemoryLine>& line, bool resetCom);

    FormView& m_view;
    TargetSupply* m_supply = nullptr;

    // The form's fields.
    std::string m_strConnection;
    float m_fRecords = 0.0f;
    std::string m_strPercent;
    std::string m_strHexFile;
    std::string m_strVerify;
    std::string m_strPort;
    std::string m_strActivity;
    std::string m_strWaiting;

    std::string m_startPort;
    bool m_startPortGiven = false;
    std::string m_portApplied; // the port text the port was last opened for
    std::map<std::string, std::shared_ptr<MemoryLine>> m_memoryLines;
    std::string m_hexPath; // the HEX file in use, empty before one was opened
    std::chrono::milliseconds m_replyTimeout { kDefaultReplyTimeout };
    std::chrono::milliseconds m_actionReplyTimeout { kDefaultReplyTimeout }; // of the running action
    bool m_busy = false;
    bool m_closeRequested = false;
    bool m_asking = false; // whether to close is being asked
    bool m_userCancelled = false; // Cancel was pressed during the running action

    // The bench.
    FormSettings* m_settings = nullptr;
    PortRoots m_portRoots;
    BoardBook m_boards;
    bool m_nextBoard = false; // Load and Verify goes on with the next board
    int m_boardsLeft = 0; // RunBoards: boards still to run; 0: no such run
    bool m_verdictShown = false; // of an earlier board, until the next one is connected
    bool m_shutDown = false;
    SessionStage m_anticipated = SessionStage::Idle;

    // Raised by Cancel, a close or Shutdown; read by the session's waits on the worker thread.
    std::atomic<bool> m_cancel { false };
    Session m_session;
};
