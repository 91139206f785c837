#include "form/FormLogic.h"

#include "engine/HexFileCheck.h"
#include "engine/Texts.h"
#include "form/BoardOutcomes.h"
#include "form/FormTexts.h"
#include "form/TargetSupply.h"
#include "serial/PortName.h"
#include "serial/PortText.h"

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

// Paths are UTF-8 inside the loader; a path object made from a plain string would take it in the
// system's code page on Windows.
std::filesystem::path PathOf(const std::string& utf8)
{
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string Utf8Of(const std::filesystem::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::string AbsolutePath(const std::string& path)
{
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(PathOf(path), error);
    return error ? path : Utf8Of(absolute.lexically_normal());
}

std::string FileNameOf(const std::string& path)
{
    return Utf8Of(PathOf(path).filename());
}

std::string FolderOf(const std::string& path)
{
    return Utf8Of(PathOf(path).parent_path());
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

// The longest reply time limit the form takes, as the command line's.
constexpr int kMostReplySeconds = 86400;
constexpr int kComEntries = 30; // COM1 to COM30 in the port list

// A box's text as one line, for the verdict and the log pane.
std::string OneLine(std::string text)
{
    for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at))
        text.replace(at, 1, " - ");
    return text;
}

std::string ReasonOf(const std::optional<Notice>& notice)
{
    return notice ? OneLine(notice->text) : std::string();
}

std::optional<int> SecondsFrom(const std::string& text)
{
    try {
        std::size_t used = 0;
        const int seconds = std::stoi(text, &used);
        if (used == text.size() && seconds >= 1 && seconds <= kMostReplySeconds)
            return seconds;
    } catch (const std::exception&) {
    }
    return std::nullopt;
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

FormLogic::~FormLogic()
{
    // The board in hand goes to the log; the window that would show its line is gone.
    (void)m_boards.Close();
}

void FormLogic::SetReplyTimeout(std::chrono::milliseconds limit)
{
    // The session takes it when the next action starts: the running one keeps its own.
    m_replyTimeout = limit;
}

template <typename Work, typename Report> void FormLogic::RunAction(SessionStage anticipated, Work work, Report report)
{
    if (m_busy || m_shutDown)
        return;
    m_cancel.store(false);
    m_userCancelled = false;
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
    CloseBoard();
    ReadSettings();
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
    ShowCounts();

    struct Result {
        PortOutcome outcome = PortOutcome::Ok;
        PortFailure failure;
        std::string hexPath; // the remembered HEX file, when it still passes the check
    };
    const std::string rememberedHex
        = m_settings != nullptr ? m_settings->Read(settingkeys::kHexFile).value_or(std::string()) : std::string();
    RunAction(
        SessionStage::Idle,
        [this, port = m_startPort, line = MemoryLineNamed(m_startPort), rememberedHex] {
            Result result;
            result.outcome = OpenPort(port, line, false);
            result.failure = PortFailureFor(port);
            if (!rememberedHex.empty() && m_session.ChooseHexFile(rememberedHex) == ChooseOutcome::Opened)
                result.hexPath = rememberedHex;
            return result;
        },
        [this](const Result& result) {
            if (!result.hexPath.empty())
                ReportChoice(ChooseOutcome::Opened, result.hexPath, {});
            Show(InitialPortNotice(result.outcome, result.failure));
        });
}

void FormLogic::ReadSettings()
{
    const auto read = [this](std::string_view key) {
        return m_settings != nullptr ? m_settings->Read(key) : std::optional<std::string>();
    };
    if (const std::optional<std::string> seconds = read(settingkeys::kReplyTimeout)) {
        if (const std::optional<int> value = SecondsFrom(*seconds))
            m_replyTimeout = std::chrono::seconds(*value);
    }
    m_nextBoard = read(settingkeys::kNextBoard).value_or("0") == "1";
    const bool logShown = read(settingkeys::kLogShown).value_or("1") == "1";
    const std::string port = read(settingkeys::kPort).value_or(std::string());
    if (!m_startPortGiven && m_supply == nullptr && !port.empty())
        m_startPort = port;
    m_view.ShowReplyTimeout(static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(m_replyTimeout).count()));
    m_view.ShowNextBoard(m_nextBoard);
    m_view.ShowLogPane(logShown);
}

void FormLogic::Remember(std::string_view key, const std::string& value)
{
    if (m_settings != nullptr)
        m_settings->Write(key, value);
}

void FormLogic::AddMemoryLine(const std::string& name, std::shared_ptr<MemoryLine> line)
{
    m_memoryLines[name] = std::move(line);
}

std::shared_ptr<MemoryLine> FormLogic::MemoryLineNamed(const std::string& portText)
{
    if (m_supply != nullptr && portText == m_supply->CurrentLine()) {
        if (std::shared_ptr<MemoryLine> line = m_supply->CurrentMemoryLine())
            return line;
    }
    const auto found = m_memoryLines.find(portText);
    return found != m_memoryLines.end() ? found->second : nullptr;
}

PortOutcome FormLogic::OpenPort(const std::string& portText, const std::shared_ptr<MemoryLine>& line, bool resetCom)
{
    if (line != nullptr)
        return m_session.SetUpLine(line, portText);
    return resetCom ? m_session.ResetCom(portText) : m_session.SetUpPort(portText);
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
        else if (progress.loadFinished)
            m_fRecords = progress.recordsLoaded;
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
    // The last board's verdict stays until the next board is connected and worked on.
    const bool boardAtWork = progress.stage != SessionStage::Idle && progress.stage != SessionStage::WaitingForPowerUp;
    if (m_verdictShown && boardAtWork) {
        m_verdictShown = false;
        m_view.ShowVerdict(Verdict::None, {});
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

bool FormLogic::BeginConnect()
{
    // The port in the box is the port used: a changed one is opened first, as Re-Set COM does.
    UpdateData(true);
    const bool apply = PortToApply();
    const SessionProgress progress = m_session.Progress();
    // Unless the link to the board in hand is still of use, the next board begins: the last is done.
    if (!progress.connected || progress.loadFinished)
        CloseBoard();
    return apply;
}

PortFailure FormLogic::PortFailureFor(const std::string& portText) const
{
    PortFailure failure = m_session.LastPortFailure();
    if (failure.portTried.empty() && failure.kind != PortError::None)
        failure.portTried = portText;
    return failure;
}

FormLogic::Connection FormLogic::Connect(
    const std::string& portText, const std::shared_ptr<MemoryLine>& line, bool apply)
{
    Connection result;
    if (apply) {
        const PortOutcome port = OpenPort(portText, line, true);
        if (port != PortOutcome::Ok) {
            result.port = port;
            result.portFailure = PortFailureFor(portText);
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
    const bool apply = BeginConnect();
    RunAction(
        SessionStage::WaitingForPowerUp,
        [this, port = m_strPort, line = MemoryLineNamed(m_strPort), apply] { return Connect(port, line, apply); },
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
        BoardFacts facts;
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
            result.facts = Facts();
            return result;
        },
        [this](const Result& result) {
            if (result.start == StartOutcome::Started) {
                ReportLoad(result.load, result.detail, result.facts);
                return;
            }
            const std::optional<Notice> notice = StartNotice(result.start, result.detail);
            // A refused erase may be tried again on the same board; any other failed erase ends it.
            if (const std::optional<BoardOutcome> outcome = BoardOutcomeOf(result.start))
                NoteBoard(*outcome, result.facts, ReasonOf(notice), *outcome != BoardOutcome::EraseFailed);
            Show(notice);
        });
}

void FormLogic::ReportLoad(LoadOutcome outcome, const OutcomeDetail& detail, const BoardFacts& facts)
{
    if (outcome == LoadOutcome::Completed)
        m_view.Beep();
    const std::optional<Notice> notice = LoadNotice(outcome, detail);
    // A completed load is done once the board is verified, or the next one begins.
    if (const std::optional<BoardOutcome> board = BoardOutcomeOf(outcome))
        NoteBoard(*board, facts, *board == BoardOutcome::Loaded ? std::string() : ReasonOf(notice),
            *board != BoardOutcome::Loaded);
    Show(notice);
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
        [this, absolute](const Result& result) { ReportChoice(result.outcome, absolute, result.problem); });
}

void FormLogic::ReportChoice(ChooseOutcome outcome, const std::string& path, const std::string& problem)
{
    switch (outcome) {
    case ChooseOutcome::Opened:
        m_hexPath = path;
        Remember(settingkeys::kHexFile, path);
        // The working files are made next to the HEX file; the process's current directory stays.
        m_session.SetWorkingFolder(FolderOf(path));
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
        BoardFacts facts;
    };
    RunAction(
        SessionStage::Idle,
        [this, port = m_strPort, line = MemoryLineNamed(m_strPort), apply, fileName = FileNameOf(m_hexPath)] {
            Result result;
            result.verify = m_session.Verify();
            // The target sends its image once per power-up: the board that has sent it, or a board
            // not yet connected, is read once it has powered up.
            if (result.verify == VerifyOutcome::NotConnected) {
                result.connection = Connect(port, line, apply);
                if (!result.connection->port && result.connection->connect == ConnectOutcome::Connected)
                    result.verify = m_session.Verify();
            }
            const bool refused = result.verify == VerifyOutcome::HexRefused;
            result.detail = Detail(refused ? DescribeHexProblem(fileName, m_session.HexCheck()) : std::string());
            result.facts = Facts();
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
                // A board was connected for the reading: the one before is done.
                CloseBoard();
            }
            ReportVerify(result.verify, result.detail, result.facts);
        });
}

void FormLogic::ReportVerify(VerifyOutcome outcome, const OutcomeDetail& detail, const BoardFacts& facts)
{
    const std::optional<Notice> notice = VerifyNotice(outcome, detail);
    if (const std::optional<BoardOutcome> board = BoardOutcomeOf(outcome)) {
        const bool differences = outcome == VerifyOutcome::Differences;
        const std::string reason
            = differences ? std::to_string(facts.mismatches) + std::string(texts::kErrorsSuffix) : ReasonOf(notice);
        NoteBoard(*board, facts, reason, true);
    }
    // The images of the load are gone; the Status says so until the next action.
    if (outcome == VerifyOutcome::NoImages) {
        m_strVerify = texts::kNoImageToVerify;
        UpdateData(false);
    }
    Show(notice);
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
        [this, portText = m_strPort, line = MemoryLineNamed(m_strPort)] {
            Result result;
            result.outcome = OpenPort(portText, line, true);
            result.failure = PortFailureFor(portText);
            return result;
        },
        [this, portText = m_strPort](const Result& result) { ReportPort(result.outcome, result.failure, portText); });
}

void FormLogic::ReportPort(PortOutcome outcome, const PortFailure& failure, const std::string& portText)
{
    if (outcome != PortOutcome::NoPortChosen)
        m_portApplied = outcome == PortOutcome::Ok ? portText : std::string(texts::kNoPortText);
    // The port the user chose is the one to open next time; a supplied target's line is not.
    if (outcome == PortOutcome::Ok && m_supply == nullptr)
        Remember(settingkeys::kPort, portText);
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
    m_userCancelled = true;
    m_boardsLeft = 0;
    m_cancel.store(true);
    m_view.DisableCancel();
}

bool FormLogic::RequestClose()
{
    if (!m_busy) {
        CloseBoard();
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
        CloseBoard();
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

FormLogic::BoardFacts FormLogic::Facts() const
{
    BoardFacts facts;
    facts.times = m_session.Times();
    facts.hexSha256 = m_session.HexCheck().fileSha256;
    facts.records = m_session.HexCheck().dataRecords;
    facts.mismatches = m_session.Progress().mismatches;
    facts.device = m_session.PortDevicePath();
    return facts;
}

void FormLogic::NoteBoard(BoardOutcome outcome, const BoardFacts& facts, const std::string& reason, bool done)
{
    BoardRecord record;
    record.time = std::chrono::system_clock::now();
    record.program = "dk4xx-loader";
    record.port = PortNameOfDevice(facts.device);
    record.portName = PortNameOf(facts.device, m_portRoots);
    record.hexFile = FileNameOf(m_hexPath);
    record.hexSha256 = facts.hexSha256;
    record.records = facts.records;
    record.outcome = outcome;
    record.differences = outcome == BoardOutcome::Differences ? facts.mismatches : 0;
    record.exitCode = OutcomeExitCode(outcome);
    record.seconds = facts.times;
    m_boards.Note(std::move(record), reason);
    if (done)
        CloseBoard();
}

void FormLogic::CloseBoard()
{
    const std::vector<std::string> lines = m_boards.Close();
    if (lines.empty())
        return;
    for (const std::string& line : lines)
        m_view.AppendLogLine(line);
    ShowCounts();
}

void FormLogic::ShowCounts()
{
    m_view.SetField(FormField::BoardCounts, m_boards.CountsText());
}

// One board, from the wait for its power-up to its verdict.
struct FormLogic::BoardRun {
    Connection connection;
    bool boardCame = false;
    StartOutcome start = StartOutcome::NotConnected;
    LoadOutcome load = LoadOutcome::NotStarted;
    VerifyOutcome verify = VerifyOutcome::NotConnected;
    OutcomeDetail detail;
    BoardFacts facts;
};

void FormLogic::OnLoadAndVerify()
{
    if (m_busy || m_shutDown)
        return;
    if (m_hexPath.empty()) {
        m_boardsLeft = 0;
        Show(Notice { BoxKind::Application, std::string(texts::kHexNotOpened) });
        return;
    }
    const bool apply = BeginConnect();
    RunAction(
        SessionStage::WaitingForPowerUp,
        [this, port = m_strPort, line = MemoryLineNamed(m_strPort), apply, fileName = FileNameOf(m_hexPath)] {
            BoardRun run;
            run.connection = Connect(port, line, apply);
            const ConnectOutcome connect = run.connection.connect;
            // A board connected before and not yet worked on is the board to load.
            if (run.connection.port
                || (connect != ConnectOutcome::Connected && connect != ConnectOutcome::AlreadyConnected))
                return run;
            run.boardCame = true;
            run.start = m_session.StartLoading();
            if (run.start == StartOutcome::Started)
                run.load = m_session.RunLoad();
            if (run.load == LoadOutcome::Completed)
                run.verify = m_session.Verify();
            const bool refused = run.start == StartOutcome::HexRefused || run.verify == VerifyOutcome::HexRefused;
            run.detail = Detail(refused ? DescribeHexProblem(fileName, m_session.HexCheck()) : std::string());
            run.facts = Facts();
            // A board whose erase was refused is a failed board: the next one is a new board.
            if (run.start == StartOutcome::EraseRefused)
                m_session.ReleaseTarget();
            return run;
        },
        [this, port = m_strPort, apply](const BoardRun& run) {
            if (apply)
                ReportPort(run.connection.port.value_or(PortOutcome::Ok), run.connection.portFailure, port);
            ReportBoardRun(run);
        });
}

void FormLogic::ReportBoardRun(const BoardRun& run)
{
    if (!run.boardCame) {
        // No board: a port that failed, the wait cancelled, a port gone. The run ends here.
        m_boardsLeft = 0;
        if (!run.connection.port)
            Show(ConnectNotice(run.connection.connect));
        return;
    }
    BoardOutcome outcome = BoardOutcome::Passed;
    std::string reason;
    if (run.start != StartOutcome::Started) {
        const std::optional<BoardOutcome> board = BoardOutcomeOf(run.start);
        const std::optional<Notice> notice = StartNotice(run.start, run.detail);
        if (!board) {
            // Nothing was done to the board: the file or the working files are in the way.
            m_boardsLeft = 0;
            Show(notice);
            return;
        }
        outcome = *board;
        reason = ReasonOf(notice);
    } else if (run.load != LoadOutcome::Completed) {
        outcome = BoardOutcomeOf(run.load).value_or(BoardOutcome::Cancelled);
        reason = ReasonOf(LoadNotice(run.load, run.detail));
    } else {
        outcome = BoardOutcomeOf(run.verify).value_or(BoardOutcome::Cancelled);
        reason = run.verify == VerifyOutcome::Differences
            ? std::to_string(run.facts.mismatches) + std::string(texts::kErrorsSuffix)
            : ReasonOf(VerifyNotice(run.verify, run.detail));
    }
    NoteBoard(outcome, run.facts, reason, true);
    const bool passed = outcome == BoardOutcome::Passed;
    m_view.ShowVerdict(passed ? Verdict::Passed : Verdict::Failed,
        passed ? std::string(formtexts::kPassed) : std::string(formtexts::kFailed) + reason);
    m_verdictShown = true;
    m_view.Beep();
    NextBoardIfDue(outcome);
}

void FormLogic::NextBoardIfDue(BoardOutcome outcome)
{
    if (m_boardsLeft > 0 && --m_boardsLeft == 0)
        return;
    if (!m_nextBoard && m_boardsLeft == 0)
        return;
    // Cancel stops the boards; so does what would fail every next board the same way.
    const bool endsTheBoards = outcome == BoardOutcome::PortGone || outcome == BoardOutcome::DiskFailed
        || outcome == BoardOutcome::HexRefused;
    if (m_userCancelled || m_closeRequested || m_shutDown || endsTheBoards) {
        m_boardsLeft = 0;
        return;
    }
    OnLoadAndVerify();
}

void FormLogic::RunBoards(int count)
{
    m_boardsLeft = count;
    OnLoadAndVerify();
}

void FormLogic::OnNextBoard(bool on)
{
    m_nextBoard = on;
    Remember(settingkeys::kNextBoard, on ? "1" : "0");
}

void FormLogic::OnReplyTimeout(int seconds)
{
    const int limited = std::clamp(seconds, 1, kMostReplySeconds);
    SetReplyTimeout(std::chrono::seconds(limited));
    Remember(settingkeys::kReplyTimeout, std::to_string(limited));
}

void FormLogic::OnResetCounts()
{
    m_boards.ResetCounts();
    ShowCounts();
}

void FormLogic::OnShowLog(bool shown)
{
    m_view.ShowLogPane(shown);
    Remember(settingkeys::kLogShown, shown ? "1" : "0");
}

void FormLogic::OnOpenLogFolder()
{
    if (!m_boards.LogPath().empty())
        m_view.OpenFolder(FolderOf(m_boards.LogPath()));
}

void FormLogic::OnPortListOpening()
{
    std::vector<PortChoice> choices;
    const std::vector<PortInfo> present = ListSerialPorts(m_portRoots);
    // The ports present first, by the name the port box takes: COMn for the serial ports it names.
    for (const PortInfo& port : present) {
        std::string text = port.devicePath;
        for (int n = 0; n < kComEntries; ++n) {
            if (port.devicePath == m_portRoots.dev + "/ttyS" + std::to_string(n))
                text = "COM" + std::to_string(n + 1);
        }
        std::string name = port.description;
        if (!port.byIdNames.empty())
            name += (name.empty() ? "" : ", ") + port.byIdNames.front();
        choices.push_back({ text, name });
    }
    // Their stable names, which survive replugging.
    for (const PortInfo& port : present) {
        for (const std::string& byId : port.byIdNames)
            choices.push_back({ byId, port.description });
    }
    for (int n = 1; n <= kComEntries; ++n)
        choices.push_back({ "COM" + std::to_string(n), {} });
    m_view.SetPortChoices(choices);
}
