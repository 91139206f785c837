#pragma once
// The loader form's logic, the same for every window: what each field shows and when, the five
// buttons with their preconditions and messages, Cancel and what the line beside it says, the
// 200 ms refresh, the completion beep and box, the busy state, closing during an action, and the
// fresh board of a supplied target. A window implements FormView, forwards its buttons, its timer
// and its close request here, and does nothing else on its own.
//
// Every session action runs as a job off the window's thread (FormView::RunJob): the window never
// waits on the line. While a job runs the buttons are disabled, Cancel is offered, and the timer
// shows the progress the session publishes; with no job running the timer is stopped. The form
// reads the session only through its published progress and the outcomes of its actions.
//
// All members are called on the window's thread.

#include "engine/Session.h"
#include "form/FormView.h"
#include "form/OutcomeNotices.h"

#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <string>

class MemoryLine;
class TargetSupply;

class FormLogic {
public:
    static constexpr int kRefreshMs = 200;

    explicit FormLogic(FormView& view);
    // The view has ended a running job before (Shutdown, then waited for it). The session then
    // closes the port and deletes the working files of an unfinished round.
    ~FormLogic();
    FormLogic(const FormLogic&) = delete;
    FormLogic& operator=(const FormLogic&) = delete;

    // The port the initial update opens: "COM1" unless set here.
    void SetStartPort(std::string portText) { m_startPort = std::move(portText); }
    const std::string& StartPort() const { return m_startPort; }
    // A target the program supplies itself; the initial update then opens its line.
    void SetTargetSupply(TargetSupply* supply) { m_supply = supply; }
    // A line inside the process (a simulated target's, where there is no pseudo-terminal) that the
    // port text `name` opens from now on, at the initial update and with Re-Set COM.
    void AddMemoryLine(const std::string& name, std::shared_ptr<MemoryLine> line);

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

    // The window is closing. True when it may close now (the port is closed and the working files
    // deleted); false while a running job is being stopped: FormView::CloseWindow follows.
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

    // Writes the fields to the view (false), or reads the port box back (true).
    void UpdateData(bool saveAndValidate);
    void Refresh(const SessionProgress& progress);
    void ShowWaiting(SessionStage stage);
    void SetBusy(bool busy);
    void Show(const std::optional<Notice>& notice);

    void OnHexFileAnswer(const std::string& path);
    void ReportChoice(ChooseOutcome outcome, const std::string& path, const std::string& problem);
    void ReportConnect(ConnectOutcome outcome);
    void ReportResetCom(PortOutcome outcome);
    void ReportLoad(LoadOutcome outcome);
    void ReportVerify(VerifyOutcome outcome);
    std::string FreshTargetLine();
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
    std::map<std::string, std::shared_ptr<MemoryLine>> m_memoryLines;
    std::string m_hexPath; // the HEX file in use, empty before one was opened
    bool m_busy = false;
    bool m_closeRequested = false;
    bool m_shutDown = false;
    SessionStage m_anticipated = SessionStage::Idle;

    // Raised by Cancel, a close or Shutdown; read by the session's waits on the worker thread.
    std::atomic<bool> m_cancel { false };
    Session m_session;
};
