#include "engine/Session.h"

#include "engine/LoadStep.h"
#include "engine/StartLoading.h"
#include "engine/Texts.h"
#include "engine/VerifyStep.h"
#include "engine/WorkingFiles.h"
#include "protocol/TargetLink.h"
#include "serial/PortText.h"

#include <algorithm>

namespace {

template <typename Outcome> Outcome FromStop(LinkStop stop)
{
    return stop == LinkStop::PortLost ? Outcome::PortLost : Outcome::Cancelled;
}

SessionStage StageOf(Phase phase)
{
    switch (phase) {
    case Phase::Loading: return SessionStage::Loading;
    case Phase::ReadingBack: return SessionStage::ReadingBack;
    case Phase::Verifying: return SessionStage::Verifying;
    }
    return SessionStage::Idle;
}

} // namespace

// The stage of one action, published when it begins; Idle again however the action ends.
class StageScope {
public:
    StageScope(Session& session, SessionStage stage)
        : m_session(session)
    {
        m_session.EnterStage(stage);
    }
    ~StageScope() { m_session.EnterStage(SessionStage::Idle); }
    StageScope(const StageScope&) = delete;
    StageScope& operator=(const StageScope&) = delete;

private:
    Session& m_session;
};

Session::Session(SessionObserver* observer)
    : m_observer(observer)
{
    Publish();
}

Session::~Session()
{
    RemoveFiles();
}

void Session::SetWaitHook(WaitHook hook)
{
    m_state.link.waitHook = std::move(hook);
}

PortOutcome Session::SetUpPort(const std::string& portText)
{
    RemoveFiles();
    ResetVerifyFields(m_state);
    m_state.portReady = 0;
    m_state.targetConnected = 0;
    const PortOutcome outcome = NotePortOutcome(InitLoader(m_state, portText));
    if (outcome == PortOutcome::Ok)
        m_state.portReady = 1;
    Publish();
    return outcome;
}

PortOutcome Session::SetUpLine(std::shared_ptr<MemoryLine> line, const std::string& name)
{
    RemoveFiles();
    ResetVerifyFields(m_state);
    m_state.portReady = 0;
    m_state.targetConnected = 0;
    const PortOutcome outcome = NotePortOutcome(InitLoader(m_state, std::move(line), name));
    if (outcome == PortOutcome::Ok)
        m_state.portReady = 1;
    Publish();
    return outcome;
}

PortOutcome Session::NotePortOutcome(PortOutcome outcome)
{
    m_portFailure = outcome == PortOutcome::Ok ? PortFailure {} : DescribePortFailure(m_state.link.port);
    return outcome;
}

PortOutcome Session::ResetCom(const std::string& portText)
{
    if (portText == texts::kNoPortText)
        return PortOutcome::NoPortChosen;
    m_state.portReady = 0;
    CComPort& port = m_state.link.port;
    const std::string devicePath = PortPathFromResetComText(portText);
    // A target connected on another port is not connected on this one: nothing may be sent to it
    // before its own handshake.
    if (devicePath != port.DevicePath())
        ForgetTarget();
    port.Close();
    port.Destroy();
    port.Create(); // never fails: the descriptor comes with Open
    PortOutcome outcome = PortOutcome::Ok;
    if (!port.Open(devicePath))
        outcome = PortOutcome::OpenFailed;
    else if (!port.Setup(wire::kBaudRate, wire::kParityNone, wire::kOneStopBit))
        outcome = PortOutcome::SetupFailed;
    if (NotePortOutcome(outcome) == PortOutcome::Ok)
        m_state.portReady = 1;
    Publish();
    return outcome;
}

ChooseOutcome Session::ChooseHexFile(const std::string& path)
{
    HexText chosen;
    m_hexCheck = ReadAndCheckHexFile(path, chosen);
    if (!m_hexCheck.ok)
        return chosen.IsOpen() ? ChooseOutcome::Refused : ChooseOutcome::CannotOpen;
    m_state.hexFile = std::move(chosen);
    m_state.hexFileChosen = 1;
    return ChooseOutcome::Opened;
}

ConnectOutcome Session::ConnectTarget()
{
    if (m_state.portReady == 0)
        return ConnectOutcome::PortNotReady;
    if (m_state.targetConnected == 1 && m_state.loadFinished == 0)
        return ConnectOutcome::AlreadyConnected;
    if (m_state.targetConnected == 1)
        StartRound();
    const StageScope stage(*this, SessionStage::WaitingForPowerUp);
    m_connectSeen = {};
    const ConnectResult result = Connect(m_state.link, m_connectSeen);
    if (result == ConnectResult::Connected) {
        m_state.handshakeDone = 1;
        m_state.targetConnected = 1;
    }
    Publish();
    switch (result) {
    case ConnectResult::Connected: return ConnectOutcome::Connected;
    case ConnectResult::AcknowledgementFailed: return ConnectOutcome::AcknowledgementFailed;
    case ConnectResult::Cancelled: return ConnectOutcome::Cancelled;
    case ConnectResult::PortLost: return ConnectOutcome::PortLost;
    }
    return ConnectOutcome::AcknowledgementFailed;
}

void Session::ForgetTarget()
{
    if (m_state.targetConnected == 0 && m_state.handshakeDone == 0)
        return;
    StartRound();
}

void Session::StartRound()
{
    // The next target: nothing of the finished round may count for it.
    RemoveFiles();
    ResetLoadFields(m_state);
    ResetVerifyFields(m_state);
    m_state.activityText.clear();
    m_state.progressTotal = 1.0f;
    m_state.targetConnected = 0;
    m_state.handshakeDone = 0;
    m_verifyText.clear();
}

StartOutcome Session::StartLoading()
{
    if (m_state.targetConnected == 0)
        return StartOutcome::NotConnected;
    if (m_state.hexFileChosen == 0)
        return StartOutcome::NoHexFile;
    if (m_state.loadFinished == 1)
        return StartOutcome::LoadDone;
    m_verifyText.clear();
    const StageScope stage(*this, SessionStage::Erasing);
    const StartOutcome outcome = PrepareAndErase(m_state, m_hexCheck, m_eraseLimits);
    if (m_state.engineFault == EngineFault::WorkingFilesNotRemoved)
        m_filesLeft = true;
    if (outcome == StartOutcome::Started)
        EnterPhase(Phase::Loading);
    // A restarted target waits for an acknowledgement, not for commands.
    if (outcome == StartOutcome::TargetRestarted)
        ForgetTarget();
    Publish();
    return outcome;
}

LoadOutcome Session::RunLoad()
{
    if (m_state.eraseAcked != 1 || m_state.handshakeDone != 1 || m_state.loadActive != 1
        || m_state.phase != Phase::Loading)
        return LoadOutcome::NotStarted;
    const StageScope stage(*this, SessionStage::Loading);
    while (m_state.loadActive == 1) {
        if (!KeepGoing())
            return EndLoad(LoadOutcome::Cancelled);
        IdleStep(m_state);
        if (m_state.linkFault != LinkStop::None)
            return EndLoad(FromStop<LoadOutcome>(m_state.linkFault));
        if (m_state.engineFault == EngineFault::HexReadFailed)
            return EndLoad(LoadOutcome::HexReadFailed);
        if (m_state.engineFault != EngineFault::None)
            return EndLoad(LoadOutcome::ImageWriteFailed);
        Publish();
    }
    m_state.loadFinished = 1;
    Publish();
    if (m_observer)
        m_observer->OnLoadCompleted();
    return LoadOutcome::Completed;
}

LoadOutcome Session::EndLoad(LoadOutcome outcome)
{
    // A load cut short needs a new Start Loading: a new erase, new working files.
    m_state.eraseAcked = 0;
    RemoveFiles();
    Publish();
    return outcome;
}

VerifyOutcome Session::Verify()
{
    if (m_state.hexFileChosen == 0)
        return VerifyOutcome::NoHexFile;
    if (m_state.loadFinished == 0)
        return VerifyOutcome::LoadNotCompleted;
    // The target sends its image once per load; the verdict on it stands until the next load.
    if (m_state.verifyDone == 1)
        return Verdict();
    ResetVerifyFields(m_state);
    m_state.linkFault = LinkStop::None;
    m_state.engineFault = EngineFault::None;
    // A verification cut short deleted the images of its load; there is nothing left to compare.
    if (!m_state.expectedFile.IsOpen() || !m_state.readbackFile.IsOpen())
        return EndVerify(VerifyOutcome::NoImages);
    SetPhase(m_state, Phase::ReadingBack);
    const StageScope stage(*this, SessionStage::ReadingBack);
    EnterPhase(Phase::ReadingBack);
    while (m_state.verifyDone == 0) {
        if (!KeepGoing())
            return EndVerify(VerifyOutcome::Cancelled);
        const Phase before = m_state.phase;
        IdleStep(m_state);
        if (m_state.linkFault != LinkStop::None)
            return EndVerify(FromStop<VerifyOutcome>(m_state.linkFault));
        // The verdict stands when only the deletion of the images at its end failed.
        if (m_state.engineFault == EngineFault::WorkingFilesNotRemoved) {
            m_filesLeft = true;
            m_state.engineFault = EngineFault::None;
        }
        if (m_state.engineFault != EngineFault::None)
            return EndVerify(VerifyOutcome::ImageFailed);
        if (m_state.phase != before)
            EnterPhase(m_state.phase);
        Publish();
    }
    Publish();
    return Verdict();
}

VerifyOutcome Session::Verdict() const
{
    return m_state.mismatchCount == 0 ? VerifyOutcome::AllRight : VerifyOutcome::Differences;
}

VerifyOutcome Session::EndVerify(VerifyOutcome outcome)
{
    RemoveFiles();
    // No verdict: the status must not go on saying "Reading now" or "Verifying now".
    m_state.phase = Phase::Loading;
    m_state.activityText.clear();
    m_verifyText.clear();
    Publish();
    return outcome;
}

void Session::RemoveFiles()
{
    if (RemoveWorkingFiles(m_state) == File::RemoveResult::RemoveFailed)
        m_filesLeft = true;
}

void Session::Abandon()
{
    RemoveFiles();
    m_state.link.port.Close();
    m_state.portReady = 0;
    Publish();
}

bool Session::KeepGoing() const
{
    return !m_state.link.waitHook || m_state.link.waitHook();
}

void Session::EnterStage(SessionStage stage)
{
    m_stage = stage;
    Publish();
}

void Session::EnterPhase(Phase phase)
{
    if (m_stage != SessionStage::Idle)
        m_stage = StageOf(phase);
    if (m_observer)
        m_observer->OnPhase(phase);
}

void Session::Publish()
{
    GetVerifyText(m_state, m_verifyText);
    SessionProgress progress;
    progress.stage = m_stage;
    progress.phase = m_state.phase;
    progress.activity = m_state.activityText;
    // The read-back writes the end marker's characters after the image's own, and may meet them
    // in one receive and the rest of the marker in the next: what is shown stops at the total.
    progress.done = std::min(m_state.progressDone, m_state.progressTotal);
    progress.total = m_state.progressTotal;
    progress.percent = ProgressPercent(progress.done, progress.total);
    progress.portReady = m_state.portReady == 1;
    progress.connected = m_state.handshakeDone == 1;
    progress.loadActive = m_state.loadActive == 1;
    progress.loadFinished = m_state.loadFinished == 1;
    progress.verifyDone = m_state.verifyDone == 1;
    progress.mismatches = m_state.mismatchCount;
    progress.verifyText = m_verifyText;
    const bool moved = progress.done != m_progress.done || progress.total != m_progress.total;
    const float done = progress.done;
    const float total = progress.total;
    {
        const std::lock_guard lock(m_progressMutex);
        m_progress = std::move(progress);
    }
    if (moved && m_observer)
        m_observer->OnProgress(done, total);
}

const std::string& Session::PortDevicePath() const
{
    return m_state.link.port.DevicePath();
}

bool Session::PortOpen() const
{
    return m_state.link.port.IsOpen();
}

LatencyResult Session::PortLatency() const
{
    return m_state.link.port.Latency();
}

std::chrono::steady_clock::time_point Session::LastReceiveTime() const
{
    return m_state.link.port.LastReceiveTime();
}

void Session::SetPortTrace(PortTrace trace)
{
    m_state.link.port.SetTrace(std::move(trace));
}

void Session::SetPortSysfsRoot(std::string root)
{
    m_state.link.port.SetSysfsRoot(std::move(root));
}

SessionProgress Session::Progress() const
{
    const std::lock_guard lock(m_progressMutex);
    return m_progress;
}
