#include "engine/Session.h"

#include "engine/LoadStep.h"
#include "engine/StartLoading.h"
#include "engine/Texts.h"
#include "engine/VerifyStep.h"
#include "engine/WorkingFiles.h"
#include "protocol/TargetLink.h"
#include "serial/PortText.h"

namespace {

template <typename Outcome> Outcome FromStop(LinkStop stop)
{
    return stop == LinkStop::PortLost ? Outcome::PortLost : Outcome::Cancelled;
}

} // namespace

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
    const PortOutcome outcome = InitLoader(m_state, portText);
    if (outcome == PortOutcome::Ok) {
        m_state.portReady = 1;
        m_state.portName = portText;
    }
    Publish();
    return outcome;
}

PortOutcome Session::SetUpLine(std::shared_ptr<MemoryLine> line, const std::string& name)
{
    RemoveFiles();
    ResetVerifyFields(m_state);
    m_state.portReady = 0;
    m_state.targetConnected = 0;
    const PortOutcome outcome = InitLoader(m_state, std::move(line), name);
    if (outcome == PortOutcome::Ok) {
        m_state.portReady = 1;
        m_state.portName = name;
    }
    Publish();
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
    PortOutcome outcome = PortOutcome::Ok;
    if (!port.Create())
        outcome = PortOutcome::CreateFailed;
    else if (!port.Open(devicePath))
        outcome = PortOutcome::OpenFailed;
    else if (!port.Setup(wire::kBaudRate, wire::kParityNone, wire::kOneStopBit))
        outcome = PortOutcome::SetupFailed;
    if (outcome == PortOutcome::Ok) {
        m_state.portName = portText;
        m_state.portReady = 1;
    }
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
    const ConnectResult result = Connect(m_state.link);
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
    const StartOutcome outcome = PrepareAndErase(m_state, m_hexCheck, m_eraseReadLimit);
    if (m_state.engineFault == EngineFault::WorkingFilesNotRemoved)
        m_filesLeft = true;
    if (outcome == StartOutcome::Started)
        EnterPhase(Phase::Loading);
    Publish();
    return outcome;
}

LoadOutcome Session::RunLoad()
{
    if (m_state.eraseAcked != 1 || m_state.handshakeDone != 1 || m_state.loadActive != 1
        || m_state.phase != Phase::Loading)
        return LoadOutcome::NotStarted;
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
    m_state.completionShown = 1;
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

void Session::EnterPhase(Phase phase)
{
    if (m_observer)
        m_observer->OnPhase(phase);
}

void Session::Publish()
{
    GetVerifyText(m_state, m_verifyText);
    SessionProgress progress;
    progress.phase = m_state.phase;
    progress.activity = m_state.activityText;
    progress.done = m_state.progressDone;
    progress.total = m_state.progressTotal;
    progress.percent = ProgressPercent(m_state.progressDone, m_state.progressTotal);
    progress.portReady = m_state.portReady == 1;
    progress.connected = m_state.handshakeDone == 1;
    progress.loadActive = m_state.loadActive == 1;
    progress.loadFinished = m_state.loadFinished == 1;
    progress.verifyDone = m_state.verifyDone == 1;
    progress.mismatches = m_state.mismatchCount;
    progress.verifyText = m_verifyText;
    const bool moved = progress.done != m_progress.done || progress.total != m_progress.total;
    {
        const std::lock_guard lock(m_progressMutex);
        m_progress = std::move(progress);
    }
    if (moved && m_observer)
        m_observer->OnProgress(m_state.progressDone, m_state.progressTotal);
}

SessionProgress Session::Progress() const
{
    const std::lock_guard lock(m_progressMutex);
    return m_progress;
}
