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

// The stage of one action, published when it begins; Idle again however the action ends. An action
// on a connected target is bound by the reply time limit while it runs.
class StageScope {
public:
    StageScope(Session& session, SessionStage stage, bool silenceBounded = false)
        : m_session(session)
    {
        m_session.m_actionStart = Session::Clock::now();
        m_session.m_heardAt.store(m_session.m_actionStart.time_since_epoch().count());
        m_session.m_replyTimedOut = false;
        m_session.m_silenceBounded = silenceBounded;
        m_session.EnterStage(stage);
    }
    ~StageScope()
    {
        m_session.m_silenceBounded = false;
        m_session.m_heardAt.store(0);
        m_session.EnterStage(SessionStage::Idle);
    }
    StageScope(const StageScope&) = delete;
    StageScope& operator=(const StageScope&) = delete;

private:
    Session& m_session;
};

Session::Session(SessionObserver* observer)
    : m_observer(observer)
{
    m_state.link.waitHook = [this] { return KeepWaiting(); };
    Publish();
}

Session::~Session()
{
    RemoveFiles();
}

void Session::SetWaitHook(WaitHook hook)
{
    m_frontHook = std::move(hook);
}

void Session::SetReplyTimeout(std::chrono::milliseconds limit)
{
    m_replyTimeout = limit;
    // A target that talks on without answering the erase (or syncs again after a restart) would
    // never be silent: the limit bounds the erase as a whole too.
    m_eraseLimits.time = limit.count() > 0 ? limit : kEraseReplyLimits.time;
}

bool Session::KeepWaiting()
{
    const Clock::time_point heard = std::max(m_actionStart, m_state.link.port.LastReceiveTime());
    m_heardAt.store(heard.time_since_epoch().count());
    if (m_frontHook && !m_frontHook())
        return false;
    if (m_silenceBounded && m_replyTimeout.count() > 0 && Clock::now() - heard >= m_replyTimeout) {
        m_replyTimedOut = true;
        return false;
    }
    return true;
}

PortOutcome Session::SetUpPort(const std::string& portText)
{
    RemoveFiles();
    ResetVerifyFields(m_state);
    m_state.portReady = 0;
    m_state.targetConnected = 0;
    m_state.link.readyTaken = false;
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
    // A target connected on another port is not connected on this one, nor one on a port that went
    // away: nothing may be sent to it before its own handshake.
    if (devicePath != port.DevicePath() || port.IsLost())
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

bool Session::LinkInUse() const
{
    return m_state.targetConnected == 1 && m_state.loadFinished == 0 && !m_imageSent
        && !m_state.link.port.IsLost();
}

ConnectOutcome Session::ConnectTarget()
{
    if (m_state.portReady == 0)
        return ConnectOutcome::PortNotReady;
    if (LinkInUse())
        return ConnectOutcome::AlreadyConnected;
    StartRound();
    ConnectResult result = ConnectResult::Cancelled;
    {
        const StageScope stage(*this, SessionStage::WaitingForPowerUp);
        m_connectSeen = {};
        result = Connect(m_state.link, m_connectSeen);
        if (result == ConnectResult::Connected) {
            m_state.handshakeDone = 1;
            m_state.targetConnected = 1;
        }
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
    m_verifyText.clear();
    m_times = {};
    m_recordsLoaded = 0.0f;
    EndConnection();
}

void Session::EndConnection()
{
    m_state.targetConnected = 0;
    m_state.handshakeDone = 0;
    m_state.link.readyTaken = false;
    m_imageSent = false;
}

StartOutcome Session::StartLoading()
{
    if (m_state.targetConnected == 0)
        return StartOutcome::NotConnected;
    if (m_state.hexFileChosen == 0)
        return StartOutcome::NoHexFile;
    if (m_state.loadFinished == 1)
        return StartOutcome::LoadDone;
    // A target that has sent its image takes nothing more until it is powered up again.
    if (m_imageSent)
        return StartOutcome::NotConnected;
    m_verifyText.clear();
    StartOutcome outcome = StartOutcome::Started;
    {
        // The erase is bounded as a whole by its own time limit (the reply time limit once one is
        // set), not by silence: a target that talks on without answering would stretch a silence.
        const StageScope stage(*this, SessionStage::Erasing);
        outcome = PrepareAndErase(
            m_state, m_hexCheck, m_eraseLimits, m_holdChosenText ? HexSource::Held : HexSource::Reread);
        if (m_state.engineFault == EngineFault::WorkingFilesNotRemoved)
            m_filesLeft = true;
        if (outcome == StartOutcome::Started)
            EnterPhase(Phase::Loading);
    }
    // A target that did not answer the erase, or was left in it, may be half erased, and a
    // restarted one waits for an acknowledgement, not for commands: each needs a new connection.
    // One that refused the erase answered, and takes Start Loading again.
    if (outcome == StartOutcome::EraseNoReply || outcome == StartOutcome::TargetRestarted
        || outcome == StartOutcome::Cancelled || outcome == StartOutcome::PortLost)
        EndConnection();
    Publish();
    return outcome;
}

LoadOutcome Session::RunLoad()
{
    if (m_state.eraseAcked != 1 || m_state.handshakeDone != 1 || m_state.loadActive != 1
        || m_state.phase != Phase::Loading)
        return LoadOutcome::NotStarted;
    const StageScope stage(*this, SessionStage::Loading, true);
    while (m_state.loadActive == 1) {
        if (!KeepWaiting())
            return EndLoad(m_replyTimedOut ? LoadOutcome::NoReply : LoadOutcome::Cancelled);
        IdleStep(m_state);
        if (m_state.linkFault == LinkStop::Cancelled && m_replyTimedOut)
            return EndLoad(LoadOutcome::NoReply);
        if (m_state.linkFault != LinkStop::None)
            return EndLoad(FromStop<LoadOutcome>(m_state.linkFault));
        if (m_state.engineFault == EngineFault::HexReadFailed)
            return EndLoad(LoadOutcome::HexReadFailed);
        if (m_state.engineFault != EngineFault::None)
            return EndLoad(LoadOutcome::ImageWriteFailed);
        Publish();
    }
    m_state.loadFinished = 1;
    m_recordsLoaded = m_state.progressDone;
    Publish();
    if (m_observer)
        m_observer->OnLoadCompleted();
    return LoadOutcome::Completed;
}

LoadOutcome Session::EndLoad(LoadOutcome outcome)
{
    // A load cut short needs a new Start Loading: a new erase, new working files. The target is
    // left half loaded, waiting for a frame that never comes: the connection ends with it.
    m_state.eraseAcked = 0;
    RemoveFiles();
    EndConnection();
    Publish();
    return outcome;
}

VerifyOutcome Session::Verify()
{
    if (m_state.hexFileChosen == 0)
        return VerifyOutcome::NoHexFile;
    if (m_state.targetConnected == 0 || m_imageSent)
        return VerifyOutcome::NotConnected;
    if (m_state.eraseAcked == 1 && m_state.loadActive == 1 && m_state.loadFinished == 0)
        return VerifyOutcome::LoadNotCompleted;
    const bool loaded = m_state.loadFinished == 1;
    VerifyOutcome outcome = ReadAndCompare();
    // The target has sent its image, or was left in the middle of it: it takes nothing more.
    if (m_state.readRequested == 1)
        m_imageSent = true;
    const bool verdict = outcome == VerifyOutcome::AllRight || outcome == VerifyOutcome::Differences;
    if (!verdict || !loaded)
        EndConnection();
    if (!verdict)
        outcome = EndVerify(outcome);
    Publish();
    return outcome;
}

VerifyOutcome Session::ReadAndCompare()
{
    ResetVerifyFields(m_state);
    m_state.linkFault = LinkStop::None;
    m_state.engineFault = EngineFault::None;
    const StageScope stage(*this, SessionStage::ReadingBack, true);
    if (m_state.loadFinished == 0) {
        // A board checked without a load: its image is compared with the file's.
        switch (PrepareImages(m_state, m_hexCheck, m_holdChosenText ? HexSource::Held : HexSource::Reread)) {
        case StartOutcome::Started: break;
        case StartOutcome::HexRefused: return VerifyOutcome::HexRefused;
        default: return VerifyOutcome::ImageFailed;
        }
    }
    // A verification cut short deleted the images of its load; there is nothing left to compare.
    if (!m_state.expectedFile.IsOpen() || !m_state.readbackFile.IsOpen())
        return VerifyOutcome::NoImages;
    SetPhase(m_state, Phase::ReadingBack);
    EnterPhase(Phase::ReadingBack);
    while (m_state.verifyDone == 0) {
        if (!KeepWaiting())
            return m_replyTimedOut ? VerifyOutcome::NoReply : VerifyOutcome::Cancelled;
        const Phase before = m_state.phase;
        IdleStep(m_state);
        if (m_state.linkFault == LinkStop::Cancelled && m_replyTimedOut)
            return VerifyOutcome::NoReply;
        if (m_state.linkFault != LinkStop::None)
            return FromStop<VerifyOutcome>(m_state.linkFault);
        // The verdict stands when only the deletion of the images at its end failed.
        if (m_state.engineFault == EngineFault::WorkingFilesNotRemoved) {
            m_filesLeft = true;
            m_state.engineFault = EngineFault::None;
        }
        if (m_state.engineFault != EngineFault::None)
            return VerifyOutcome::ImageFailed;
        if (m_state.phase != before) {
            if (before == Phase::ReadingBack)
                TellReadBackEnd();
            EnterPhase(m_state.phase);
        }
        Publish();
    }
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
    EndConnection();
    Publish();
}

void Session::SwitchStage(SessionStage stage)
{
    const Clock::time_point now = Clock::now();
    const double seconds = std::chrono::duration<double>(now - m_stageStart).count();
    switch (m_stage) {
    case SessionStage::Idle: break;
    case SessionStage::WaitingForPowerUp: m_times.powerUp += seconds; break;
    case SessionStage::Erasing: m_times.erase += seconds; break;
    case SessionStage::Loading: m_times.load += seconds; break;
    case SessionStage::ReadingBack: m_times.readBack += seconds; break;
    case SessionStage::Verifying: m_times.verify += seconds; break;
    }
    m_stage = stage;
    m_stageStart = now;
}

void Session::EnterStage(SessionStage stage)
{
    SwitchStage(stage);
    Publish();
}

void Session::EnterPhase(Phase phase)
{
    if (m_stage != SessionStage::Idle)
        SwitchStage(StageOf(phase));
    if (m_observer)
        m_observer->OnPhase(phase);
}

void Session::TellReadBackEnd()
{
    // The call that sees the end marker also starts the verification, which counts from 0 again:
    // without this the read-back's last piece would never be shown.
    if (!m_observer)
        return;
    const float total = static_cast<float>(m_state.expectedLength);
    const float done = std::min(static_cast<float>(std::max(m_state.readbackDataLength, 0)), total);
    m_observer->OnProgress(done, total);
}

void Session::Publish()
{
    GetVerifyText(m_state, m_verifyText);
    SessionProgress progress;
    progress.stage = m_stage;
    progress.stageSince = m_stageStart;
    progress.replyTimeout = m_replyTimeout;
    progress.phase = m_state.phase;
    progress.activity = m_state.activityText;
    // The read-back writes the end marker's characters after the image's own, and may meet them
    // in one receive and the rest of the marker in the next: what is shown stops at the total.
    progress.done = std::min(m_state.progressDone, m_state.progressTotal);
    progress.total = m_state.progressTotal;
    progress.percent = ProgressPercent(progress.done, progress.total);
    progress.portReady = m_state.portReady == 1;
    progress.portLost = m_state.link.port.IsLost();
    progress.connected = m_state.handshakeDone == 1;
    progress.loadActive = m_state.loadActive == 1;
    progress.loadFinished = m_state.loadFinished == 1;
    progress.recordsLoaded = m_recordsLoaded;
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
    SessionProgress progress;
    {
        const std::lock_guard lock(m_progressMutex);
        progress = m_progress;
    }
    progress.heardAt = Clock::time_point(Clock::duration(m_heardAt.load()));
    return progress;
}
