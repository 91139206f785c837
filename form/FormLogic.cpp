#include "form/FormLogic.h"

#include "engine/HexFileCheck.h"
#include "engine/Texts.h"
#include "form/FormTexts.h"
#include "form/TargetSupply.h"

#include <algorithm>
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

template <typename Work, typename Report>
void FormLogic::RunAction(SessionStage anticipated, Work work, Report report)
{
    if (m_busy || m_shutDown)
        return;
    m_cancel.store(false);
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
    ShowWaiting(busy ? m_anticipated : SessionStage::Idle);
    if (busy)
        m_view.StartTimer(kRefreshMs);
    else
        m_view.StopTimer();
}

void FormLogic::ShowWaiting(SessionStage stage)
{
    std::string_view text;
    switch (stage) {
    case SessionStage::WaitingForPowerUp: text = formtexts::kPowerUpNow; break;
    case SessionStage::Erasing: text = formtexts::kErasingTarget; break;
    case SessionStage::Idle:
    case SessionStage::Loading:
    case SessionStage::ReadingBack:
    case SessionStage::Verifying: break;
    }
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
    UpdateData(false);

    RunAction(
        SessionStage::Idle,
        [this, port = m_startPort, line = MemoryLineNamed(m_startPort)] { return OpenPort(port, line, false); },
        [this](PortOutcome outcome) { Show(InitialPortNotice(outcome)); });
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
    if (!progress.connected) {
        UpdateData(false);
        return;
    }
    m_view.SetProgressBar(std::clamp(progress.percent, 0, kPercentMax));
    // The status belongs to the load of this round: empty until it has completed.
    m_strVerify = progress.loadFinished ? progress.verifyText : std::string();
    // The records count stays as the load left it while the image is read back and verified.
    if (progress.phase == Phase::Loading)
        m_fRecords = progress.done;
    m_strPercent = std::to_string(progress.percent) + std::string(texts::kPercentSign);
    m_strActivity = progress.activity;
    UpdateData(false);
}

void FormLogic::OnTimer()
{
    const SessionProgress progress = m_session.Progress();
    Refresh(progress);
    // Until the session has entered its action, the line says what the action will wait for.
    if (progress.stage != SessionStage::Idle)
        m_anticipated = SessionStage::Idle;
    ShowWaiting(progress.stage != SessionStage::Idle ? progress.stage : m_anticipated);
    if (m_supply != nullptr)
        m_supply->Tick();
}

void FormLogic::Show(const std::optional<Notice>& notice)
{
    if (notice)
        m_view.ShowBox(notice->kind, notice->text);
}

void FormLogic::OnConnectTarget()
{
    if (m_busy)
        return;
    const std::string freshLine = FreshTargetLine();
    if (!freshLine.empty()) {
        m_strPort = freshLine;
        UpdateData(false);
    }
    struct Result {
        std::optional<PortOutcome> port; // set when the fresh line could not be opened
        ConnectOutcome connect = ConnectOutcome::PortNotReady;
    };
    RunAction(
        SessionStage::WaitingForPowerUp,
        [this, freshLine, line = MemoryLineNamed(freshLine)] {
            Result result;
            if (!freshLine.empty()) {
                const PortOutcome port = OpenPort(freshLine, line, true);
                if (port != PortOutcome::Ok) {
                    result.port = port;
                    return result;
                }
            }
            result.connect = m_session.ConnectTarget();
            return result;
        },
        [this](const Result& result) {
            if (result.port)
                ReportResetCom(*result.port);
            else
                ReportConnect(result.connect);
        });
    if (m_supply != nullptr && m_busy)
        m_supply->ConnectWaiting();
}

// A supplied target that has been connected before never announces itself again: the next round
// needs a fresh board, on a line of its own. Only when Connect Target would wait for a target on
// the supplied line.
std::string FormLogic::FreshTargetLine()
{
    if (m_supply == nullptr)
        return {};
    const SessionProgress progress = m_session.Progress();
    const bool refusedAsConnected = progress.connected && !progress.loadFinished;
    if (!progress.portReady || refusedAsConnected)
        return {};
    if (m_session.PortDevicePath() != m_supply->CurrentLine())
        return {};
    return m_supply->FreshLine();
}

void FormLogic::ReportConnect(ConnectOutcome outcome)
{
    if (outcome == ConnectOutcome::Connected)
        m_view.Beep();
    Show(ConnectNotice(outcome));
}

void FormLogic::OnStartLoading()
{
    struct Result {
        StartOutcome start = StartOutcome::NotConnected;
        std::string problem; // where and why the file was refused
        LoadOutcome load = LoadOutcome::NotStarted;
    };
    RunAction(
        SessionStage::Erasing,
        [this, fileName = FileNameOf(m_hexPath)] {
            Result result;
            result.start = m_session.StartLoading();
            if (result.start == StartOutcome::HexRefused)
                result.problem = DescribeHexProblem(fileName, m_session.HexCheck());
            if (result.start == StartOutcome::Started)
                result.load = m_session.RunLoad();
            return result;
        },
        [this](const Result& result) {
            if (result.start != StartOutcome::Started)
                Show(StartNotice(result.start, result.problem));
            else
                ReportLoad(result.load);
        });
}

void FormLogic::ReportLoad(LoadOutcome outcome)
{
    if (outcome == LoadOutcome::Completed)
        m_view.Beep();
    Show(LoadNotice(outcome));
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
    RunAction(
        SessionStage::Idle, [this] { return m_session.Verify(); },
        [this](VerifyOutcome outcome) { ReportVerify(outcome); });
}

void FormLogic::ReportVerify(VerifyOutcome outcome)
{
    // A verification cut short took the images of its load along; the Status says so until the
    // next action.
    if (outcome == VerifyOutcome::NoImages) {
        m_strVerify = texts::kNoImageToVerify;
        UpdateData(false);
    }
    Show(VerifyNotice(outcome));
}

void FormLogic::OnResetCom()
{
    if (m_busy)
        return;
    UpdateData(true);
    RunAction(
        SessionStage::Idle,
        [this, portText = m_strPort, line = MemoryLineNamed(m_strPort)] { return OpenPort(portText, line, true); },
        [this](PortOutcome outcome) { ReportResetCom(outcome); });
}

void FormLogic::ReportResetCom(PortOutcome outcome)
{
    if (outcome != PortOutcome::Ok && outcome != PortOutcome::NoPortChosen) {
        m_strPort = texts::kNoPortText;
        UpdateData(false);
    }
    Show(ResetComNotice(outcome));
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
    m_closeRequested = true;
    m_cancel.store(true);
    return false;
}

void FormLogic::Shutdown()
{
    m_shutDown = true;
    m_cancel.store(true);
}
