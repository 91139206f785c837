#include "form/FormLogic.h"

#include "engine/HexFileCheck.h"
#include "engine/Texts.h"
#include "form/FormTexts.h"
#include "form/TargetSupply.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <type_traits>

namespace {

constexpr int kPercentMax = 100;

// The records field: whole counts without a fraction, at most 6 significant digits.
std::string RecordsText(float records)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(records));
    return text;
}

std::string AbsolutePath(const std::string& path)
{
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return error ? path : absolute.lexically_normal().string();
}

std::string FileNameOf(const std::string& path)
{
    return std::filesystem::path(path).filename().string();
}

std::string FolderOf(const std::string& path)
{
    return std::filesystem::path(path).parent_path().string();
}

using Clock = std::chrono::steady_clock;

// Whole seconds of a wait, once it has lasted one.
long long WholeSeconds(Clock::duration duration)
{
    return std::chrono::duration_cast<std::chrono::seconds>(duration).count();
}

// " (silent for 3 s, gives up after 10 s)": how long the target has said nothing, once a second.
std::string SilenceNote(const SessionProgress& progress, Clock::time_point now)
{
    if (progress.heardAt == Clock::time_point {})
        return {};
    const long long silent = WholeSeconds(now - progress.heardAt);
    if (silent < 1)
        return {};
    std::string note = " (silent for " + std::to_string(silent) + " s";
    if (progress.replyTimeout.count() > 0) {
        char limit[32];
        std::snprintf(limit, sizeof limit, "%g", std::chrono::duration<double>(progress.replyTimeout).count());
        note += ", gives up after " + std::string(limit) + " s";
    }
    return note + ")";
}

// What the running action waits for, and for how long.
std::string WaitingText(const SessionProgress& progress, Clock::time_point now)
{
    switch (progress.stage) {
    case SessionStage::WaitingForPowerUp: {
        const long long waited = WholeSeconds(now - progress.stageSince);
        std::string text(formtexts::kPowerUpNow);
        if (progress.stageSince != Clock::time_point {} && waited >= 1)
            text += " (waiting " + std::to_string(waited) + " s)";
        return text;
    }
    case SessionStage::Erasing: return std::string(formtexts::kErasingTarget) + SilenceNote(progress, now);
    case SessionStage::Loading:
    case SessionStage::ReadingBack:
    case SessionStage::Verifying: {
        const std::string silence = SilenceNote(progress, now);
        return silence.empty() ? std::string() : std::string(formtexts::kWaitingForReply) + silence;
    }
    case SessionStage::Idle: break;
    }
    return {};
}

} // namespace

// One session action and what to do with its result. The work runs on the worker thread; the
// result is handed over when the view calls Complete on the window's thread.
template <typename Work, typename Report> class FormLogic::ActionJob final : public FormJob {
public:
    ActionJob(FormLogic& form, Work work, Report report)
        : m_form(form)
        , m_work(std::move(work))
        , m_report(std::move(report))
    {
    }

    void Run() override { m_result.emplace(m_work()); }

    void Complete() override
    {
        if (m_form.EndAction() && m_result)
            m_report(*m_result);
    }

private:
    FormLogic& m_form;
    Work m_work;
    Report m_report;
    std::optional<std::invoke_result_t<Work&>> m_result;
};

FormLogic::FormLogic(FormView& view)
    : m_view(view)
    , m_startPort(texts::kFirstPort)
{
    m_session.SetWaitHook([this] { return !m_cancel.load(); });
}

FormLogic::~FormLogic() = default;

void FormLogic::SetReplyTimeout(std::chrono::milliseconds limit)
{
    // The session takes it when the next action starts: the running one keeps its own.
    m_replyTimeout = limit;
}

template <typename Work, typename Report>
void FormLogic::RunAction(SessionStage anticipated, Work work, Report report)
{
    if (m_busy || m_shutDown)
        return;
    m_cancel.store(false);
    m_actionReplyTimeout = m_replyTimeout;
    m_session.SetReplyTimeout(m_actionReplyTimeout);
    m_anticipated = anticipated;
    SetBusy(true);
    m_view.RunJob(std::make_unique<ActionJob<Work, Report>>(*this, std::move(work), std::move(report)));
}

bool FormLogic::EndAction()
{
    if (m_shutDown)
        return false;
    m_anticipated = SessionStage::Idle;
    Refresh(m_session.Progress());
    SetBusy(false);
    if (m_closeRequested) {
        m_session.Abandon();
        m_view.CloseWindow();
        return false;
    }
    return true;
}

void FormLogic::SetBusy(bool busy)
{
    m_busy = busy;
    m_view.ShowBusy(busy);
    SessionProgress anticipated;
    anticipated.stage = busy ? m_anticipated : SessionStage::Idle;
    ShowWaiting(anticipated);
    if (busy)
        m_view.StartTimer(kRefreshMs);
    else
        m_view.StopTimer();
}

void FormLogic::ShowWaiting(const SessionProgress& progress)
{
    ShowWaitingText(WaitingText(progress, Clock::now()));
}

void FormLogic::ShowWaitingText(const std::string& text)
{
    if (m_strWaiting == text)
        return;
    m_strWaiting = text;
    m_view.SetField(FormField::Waiting, m_strWaiting);
}

void FormLogic::OnInitialUpdate()
{
    if (m_busy)
        return;
    // A supplied target may have moved to a line of its own since the start.
    if (m_supply != nullptr)
        m_startPort = m_supply->CurrentLine();
    m_view.SetProgressBar(0);
    m_strConnection = texts::kNotConnected;
    m_strHexFile = texts::kNotOpened;
    m_fRecords = 0.0f;
    m_strPercent = texts::kPercentSign;
    m_strVerify.clear();
    m_strActivity.clear();
    m_hexPath.clear();
    m_strPort = m_startPort;
    // The start port is the one in use, opened or not: Connect Target then says whether it is set
    // up, and a port typed in its place is opened first.
    m_portApplied = m_startPort;
    UpdateData(false);

    struct Result {
        PortOutcome outcome = PortOutcome::Ok;
        PortFailure failure;
    };
    RunAction(
        SessionStage::Idle,
        [this, port = m_startPort] {
            Result result;
            result.outcome = m_session.SetUpPort(port);
            result.failure = m_session.LastPortFailure();
            return result;
        },
        [this](const Result& result) { Show(InitialPortNotice(result.outcome, result.failure)); });
}

void FormLogic::UpdateData(bool saveAndValidate)
{
    // The other fields only show what the session reports; whatever is typed into them is
    // replaced at the next refresh, so only the port box is read back.
    if (saveAndValidate) {
        m_strPort = m_view.PortText();
        return;
    }
    m_view.SetField(FormField::Connection, m_strConnection);
    m_view.SetField(FormField::Records, RecordsText(m_fRecords));
    m_view.SetField(FormField::Percent, m_strPercent);
    m_view.SetField(FormField::HexFile, m_strHexFile);
    m_view.SetField(FormField::Verify, m_strVerify);
    m_view.SetField(FormField::Port, m_strPort);
    m_view.SetField(FormField::Activity, m_strActivity);
}

void FormLogic::Refresh(const SessionProgress& progress)
{
    m_strConnection = progress.connected ? texts::kConnected : texts::kNotConnected;
    // The status belongs to the board of this round: a new board clears the last one's verdict.
    m_strVerify = progress.verifyText;
    // Until a board has been connected and something has run, the other fields keep what they show.
    if (progress.connected || !progress.activity.empty()) {
        m_view.SetProgressBar(std::clamp(progress.percent, 0, kPercentMax));
        // The records count stays as the load left it while the image is read back and verified.
        if (progress.phase == Phase::Loading)
            m_fRecords = progress.done;
        m_strPercent = std::to_string(progress.percent) + std::string(texts::kPercentSign);
        m_strActivity = progress.activity;
    }
    UpdateData(false);
}

void FormLogic::OnTimer()
{
    const SessionProgress progress = m_session.Progress();
    Refresh(progress);
    // Until the session has entered its action, the line says what the action will wait for.
    if (progress.stage != SessionStage::Idle)
        m_anticipated = SessionStage::Idle;
    if (progress.stage != SessionStage::Idle || m_anticipated == SessionStage::Idle) {
        ShowWaiting(progress);
    } else {
        SessionProgress anticipated;
        anticipated.stage = m_anticipated;
        ShowWaiting(anticipated);
    }
    if (m_supply != nullptr)
        m_supply->Tick(progress);
}

void FormLogic::Show(const std::optional<Notice>& notice)
{
    if (notice)
        m_view.ShowBox(notice->kind, notice->text);
}

bool FormLogic::PortToApply() const
{
    return m_strPort != m_portApplied || m_session.Progress().portLost;
}

FormLogic::Connection FormLogic::Connect(const std::string& portText, bool apply)
{
    Connection result;
    if (apply) {
        const PortOutcome port = m_session.ResetCom(portText);
        if (port != PortOutcome::Ok) {
            result.port = port;
            result.portFailure = m_session.LastPortFailure();
            return result;
        }
    }
    result.connect = m_session.ConnectTarget();
    return result;
}

void FormLogic::OnConnectTarget()
{
    if (m_busy)
        return;
    // The port in the box is the port used: a changed one is opened first, as Re-Set COM does.
    UpdateData(true);
    const bool apply = PortToApply();
    RunAction(
        SessionStage::WaitingForPowerUp,
        [this, port = m_strPort, apply] { return Connect(port, apply); },
        [this, port = m_strPort, apply](const Connection& result) {
            if (apply)
                ReportPort(result.port.value_or(PortOutcome::Ok), result.portFailure, port);
            if (!result.port)
                ReportConnect(result.connect);
        });
}

void FormLogic::ReportConnect(ConnectOutcome outcome)
{
    if (outcome == ConnectOutcome::Connected)
        m_view.Beep();
    Show(ConnectNotice(outcome));
}

OutcomeDetail FormLogic::Detail(const std::string& hexProblem) const
{
    OutcomeDetail detail;
    detail.hexProblem = hexProblem;
    detail.replyTimedOut = m_session.ReplyTimedOut();
    detail.replySeconds = std::chrono::duration<double>(m_actionReplyTimeout).count();
    return detail;
}

void FormLogic::OnStartLoading()
{
    struct Result {
        StartOutcome start = StartOutcome::NotConnected;
        LoadOutcome load = LoadOutcome::NotStarted;
        OutcomeDetail detail;
    };
    RunAction(
        SessionStage::Erasing,
        [this, fileName = FileNameOf(m_hexPath)] {
            Result result;
            result.start = m_session.StartLoading();
            if (result.start == StartOutcome::Started)
                result.load = m_session.RunLoad();
            const bool refused = result.start == StartOutcome::HexRefused;
            result.detail = Detail(refused ? DescribeHexProblem(fileName, m_session.HexCheck()) : std::string());
            return result;
        },
        [this](const Result& result) {
            if (result.start != StartOutcome::Started)
                Show(StartNotice(result.start, result.detail));
            else
                ReportLoad(result.load, result.detail);
        });
}

void FormLogic::ReportLoad(LoadOutcome outcome, const OutcomeDetail& detail)
{
    if (outcome == LoadOutcome::Completed)
        m_view.Beep();
    Show(LoadNotice(outcome, detail));
}

void FormLogic::OnBrowse()
{
    if (m_busy)
        return;
    const FileQuestion question { std::string(formtexts::kHexFileTitle), std::string(formtexts::kHexFilterName),
        std::string(formtexts::kHexPattern) };
    m_view.AskForFile(question, [this](const std::string& path) { OnHexFileAnswer(path); });
}

void FormLogic::OnHexFileAnswer(const std::string& path)
{
    if (m_busy || m_shutDown)
        return;
    if (path.empty()) {
        // The field names the file in use, if there is one.
        m_strHexFile = m_hexPath;
        UpdateData(false);
        return;
    }
    struct Result {
        ChooseOutcome outcome = ChooseOutcome::CannotOpen;
        std::string problem;
    };
    const std::string absolute = AbsolutePath(path);
    RunAction(
        SessionStage::Idle,
        [this, absolute] {
            Result result;
            result.outcome = m_session.ChooseHexFile(absolute);
            if (result.outcome != ChooseOutcome::Opened)
                result.problem = DescribeHexProblem(FileNameOf(absolute), m_session.HexCheck());
            return result;
        },
        [this, absolute](const Result& result) {
            ReportChoice(result.outcome, absolute, result.problem);
        });
}

void FormLogic::ReportChoice(ChooseOutcome outcome, const std::string& path, const std::string& problem)
{
    switch (outcome) {
    case ChooseOutcome::Opened:
        m_hexPath = path;
        // The working files are made next to the HEX file.
        m_view.UseWorkingFolder(FolderOf(path));
        break;
    // Where and why the file cannot be read or would not load as written.
    case ChooseOutcome::CannotOpen:
    case ChooseOutcome::Refused: Show(Notice { BoxKind::Application, problem }); break;
    }
    m_strHexFile = m_hexPath;
    UpdateData(false);
}

void FormLogic::OnVerify()
{
    if (m_busy)
        return;
    UpdateData(true);
    const bool apply = PortToApply();
    struct Result {
        std::optional<Connection> connection; // set when a board had to be connected first
        VerifyOutcome verify = VerifyOutcome::NotConnected;
        OutcomeDetail detail;
    };
    RunAction(
        SessionStage::Idle,
        [this, port = m_strPort, apply, fileName = FileNameOf(m_hexPath)] {
            Result result;
            result.verify = m_session.Verify();
            // The target sends its image once per power-up: the board that has sent it, or a board
            // not yet connected, is read once it has powered up.
            if (result.verify == VerifyOutcome::NotConnected) {
                result.connection = Connect(port, apply);
                if (!result.connection->port && result.connection->connect == ConnectOutcome::Connected)
                    result.verify = m_session.Verify();
            }
            const bool refused = result.verify == VerifyOutcome::HexRefused;
            result.detail = Detail(refused ? DescribeHexProblem(fileName, m_session.HexCheck()) : std::string());
            return result;
        },
        [this, port = m_strPort, apply](const Result& result) {
            if (result.connection) {
                const Connection& connection = *result.connection;
                if (apply)
                    ReportPort(connection.port.value_or(PortOutcome::Ok), connection.portFailure, port);
                if (connection.port)
                    return;
                if (connection.connect != ConnectOutcome::Connected) {
                    ReportConnect(connection.connect);
                    return;
                }
            }
            ReportVerify(result.verify, result.detail);
        });
}

void FormLogic::ReportVerify(VerifyOutcome outcome, const OutcomeDetail& detail)
{
    // The images of the load are gone; the Status says so until the next action.
    if (outcome == VerifyOutcome::NoImages) {
        m_strVerify = texts::kNoImageToVerify;
        UpdateData(false);
    }
    Show(VerifyNotice(outcome, detail));
}

void FormLogic::OnResetCom()
{
    if (m_busy)
        return;
    UpdateData(true);
    struct Result {
        PortOutcome outcome = PortOutcome::Ok;
        PortFailure failure;
    };
    RunAction(
        SessionStage::Idle,
        [this, portText = m_strPort] {
            Result result;
            result.outcome = m_session.ResetCom(portText);
            result.failure = m_session.LastPortFailure();
            return result;
        },
        [this, portText = m_strPort](const Result& result) { ReportPort(result.outcome, result.failure, portText); });
}

void FormLogic::ReportPort(PortOutcome outcome, const PortFailure& failure, const std::string& portText)
{
    if (outcome != PortOutcome::NoPortChosen)
        m_portApplied = outcome == PortOutcome::Ok ? portText : std::string(texts::kNoPortText);
    if (outcome != PortOutcome::Ok && outcome != PortOutcome::NoPortChosen) {
        m_strPort = texts::kNoPortText;
        UpdateData(false);
    }
    Show(ResetComNotice(outcome, failure));
}

void FormLogic::OnCancel()
{
    if (!m_busy)
        return;
    m_cancel.store(true);
    m_view.DisableCancel();
}

bool FormLogic::RequestClose()
{
    if (!m_busy) {
        m_session.Abandon();
        return true;
    }
    if (m_closeRequested || m_asking)
        return false;
    // A target being erased or loaded is left without its firmware: the user decides.
    const SessionStage stage = m_session.Progress().stage;
    if (stage == SessionStage::Erasing || stage == SessionStage::Loading) {
        m_asking = true;
        m_view.AskToConfirm(std::string(formtexts::kCloseDuringLoad), [this](bool yes) {
            m_asking = false;
            if (yes)
                CloseAfterStop();
        });
        return false;
    }
    CloseAfterStop();
    return false;
}

void FormLogic::CloseAfterStop()
{
    if (m_shutDown)
        return;
    // The load may have ended while the user was asked.
    if (!m_busy) {
        m_session.Abandon();
        m_view.CloseWindow();
        return;
    }
    m_closeRequested = true;
    m_cancel.store(true);
}

void FormLogic::Shutdown()
{
    m_shutDown = true;
    m_cancel.store(true);
}
