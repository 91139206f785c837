#include "cli/PortRun.h"

#include "cli/ExitCode.h"
#include "cli/Interrupt.h"
#include "cli/LatencyNote.h"
#include "cli/PortAdvice.h"
#include "engine/HexFileCheck.h"
#include "engine/Texts.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

std::chrono::steady_clock::duration Seconds(double seconds)
{
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
}

std::string SilenceText(double seconds)
{
    char text[80];
    std::snprintf(text, sizeof text, "the target stayed silent for %g s", seconds);
    return text;
}

std::string Times(std::uint32_t count)
{
    if (count == 1)
        return "once";
    if (count == 2)
        return "twice";
    return std::to_string(count) + " times";
}

} // namespace

PortRun::PortRun(const LoadOptions& options, PortJob job, MessageSink& messages, SessionObserver* observer)
    : m_options(options)
    , m_job(std::move(job))
    , m_messages(messages)
    , m_session(observer)
{
}

void PortRun::WaitWithLimit(std::optional<Clock::time_point> deadline)
{
    m_limitReached = false;
    m_session.SetWaitHook([this, deadline] {
        if (Interrupted())
            return false;
        if (deadline && Clock::now() >= *deadline) {
            m_limitReached = true;
            return false;
        }
        return true;
    });
}

void PortRun::WaitWhileTargetTalks()
{
    m_limitReached = false;
    if (m_options.replyTimeoutS <= 0) {
        WaitWithLimit(std::nullopt);
        return;
    }
    const auto since = Clock::now();
    const auto silence = Seconds(m_options.replyTimeoutS);
    m_session.SetWaitHook([this, since, silence] {
        if (Interrupted())
            return false;
        const auto lastHeard = std::max(since, m_session.LastReceiveTime());
        if (Clock::now() - lastHeard >= silence) {
            m_limitReached = true;
            return false;
        }
        return true;
    });
}

int PortRun::Fail(int status, const std::string& text)
{
    // The last thing that happened to the port: a failure after the load replaces its success.
    m_summary = text;
    m_messages.Concluded(m_summary);
    m_messages.Complain(text);
    return status;
}

void PortRun::Succeed(std::string_view text, bool last)
{
    m_summary = text;
    if (last)
        m_messages.Concluded(m_summary);
    m_messages.Say(text);
}

int PortRun::Stopped(bool portLost, const char* what)
{
    if (portLost)
        return Fail(
            kExitTarget, "the port went away while " + std::string(what) + " (cable or USB adapter unplugged?)");
    if (Interrupted())
        return Fail(kExitInterrupted, "interrupted");
    if (m_limitReached)
        return Fail(kExitTarget, SilenceText(m_options.replyTimeoutS) + " while " + what);
    return Fail(kExitTarget, std::string("stopped while ") + what);
}

int PortRun::EraseFailed(const std::string& why)
{
    m_summary = std::string(texts::kEraseFails) + "(" + why + ")";
    m_messages.Concluded(m_summary);
    m_messages.Complain(texts::kEraseFails);
    m_messages.Complain(why);
    return kExitTarget;
}

int PortRun::ChooseFile()
{
    switch (m_session.ChooseHexFile(m_options.hexPath)) {
    case ChooseOutcome::Opened:
        if (m_job.tellSkipped && !m_session.HexCheck().skipped.empty())
            m_messages.Say(DescribeSkippedRecords(m_options.hexPath, m_session.HexCheck()));
        return kExitLoaded;
    case ChooseOutcome::Refused:
    case ChooseOutcome::CannotOpen:
        return Fail(kExitUsage, DescribeHexProblem(m_options.hexPath, m_session.HexCheck()));
    }
    return kExitUsage;
}

int PortRun::OpenPort()
{
    std::string portText = m_job.portText;
    if (m_job.simulated) {
        sim::SimOptions simulated;
        simulated.baud = 38400; // as fast as a real target on the line
        m_simulated = std::make_unique<sim::SimTarget>(simulated);
        if (!m_simulated->Start())
            return Fail(kExitPort, "cannot start the simulated target (no pseudo-terminal available)");
        portText = m_simulated->LoaderPath();
    }
    if (!m_options.sysfsRoot.empty())
        m_session.SetPortSysfsRoot(m_options.sysfsRoot);
    // Where there are no pseudo-terminals, the simulated target's line is inside the process.
    const std::shared_ptr<MemoryLine> inMemory = m_simulated ? m_simulated->InMemoryLine() : nullptr;
    const PortOutcome opened = inMemory ? m_session.SetUpLine(inMemory, portText) : m_session.SetUpPort(portText);
    if (opened != PortOutcome::Ok)
        return Fail(kExitPort, PortAdvice(portText, m_session.LastPortFailure(), opened == PortOutcome::SetupFailed));
    if (const std::string note = LatencyAdvice(m_session.PortLatency(), m_session.PortDevicePath()); !note.empty())
        m_messages.Complain(note);
    if (!m_job.tracePath.empty()) {
        if (!m_trace.Open(m_job.tracePath))
            return Fail(kExitUsage, "cannot write the trace file " + m_job.tracePath);
        m_session.SetPortTrace(m_trace.Sink());
    }
    return kExitLoaded;
}

int PortRun::ConnectTarget()
{
    if (m_job.simulated)
        m_messages.Say("Simulated target on " + m_session.PortDevicePath() + " is powering up");
    else
        m_messages.Say("Power up the target now (waiting for its sync on " + m_job.portText + "; Ctrl-C to stop)");
    std::optional<Clock::time_point> deadline;
    if (m_options.connectTimeoutS > 0)
        deadline = Clock::now() + Seconds(m_options.connectTimeoutS);
    WaitWithLimit(deadline);
    switch (m_session.ConnectTarget()) {
    case ConnectOutcome::Connected:
        m_messages.Beep();
        m_messages.Say(texts::kTargetConnected);
        return kExitLoaded;
    case ConnectOutcome::AcknowledgementFailed: return Fail(kExitTarget, std::string(texts::kAcknowledgementFails));
    case ConnectOutcome::PortLost: return Stopped(true, "waiting for the target's sync");
    case ConnectOutcome::Cancelled:
        if (m_limitReached && !Interrupted())
            return Fail(kExitTarget, NoTargetText());
        return Stopped(false, "waiting for the target's sync");
    case ConnectOutcome::PortNotReady: return Fail(kExitPort, std::string(texts::kPortNotSetUp));
    case ConnectOutcome::AlreadyConnected: return Fail(kExitTarget, std::string(texts::kAlreadyConnected));
    }
    return kExitTarget;
}

std::string PortRun::NoTargetText() const
{
    const ConnectSeen& seen = m_session.LastConnectSeen();
    char text[320];
    if (seen.syncs > 0) {
        std::snprintf(text, sizeof text,
            "the target sent its sync %s within %g s but never answered the acknowledgement within %d ms: power it "
            "down and up again",
            Times(seen.syncs).c_str(), m_options.connectTimeoutS, wire::kReadyPollMs);
    } else if (seen.garbled > 0) {
        std::snprintf(text, sizeof text,
            "no whole sync from the target within %g s, only %u garbled ones: check the cable to %s and that nothing "
            "else talks on the line",
            m_options.connectTimeoutS, seen.garbled, m_job.portText.c_str());
    } else {
        std::snprintf(text, sizeof text, "no sync from the target within %g s: is it powered up and cabled to %s?",
            m_options.connectTimeoutS, m_job.portText.c_str());
    }
    return text;
}

std::string PortRun::EraseUnansweredText() const
{
    const double seconds = m_options.replyTimeoutS > 0
        ? m_options.replyTimeoutS
        : std::chrono::duration<double>(wire::kEraseReplyTimeLimit).count();
    char text[120];
    std::snprintf(text, sizeof text, "the target did not answer the erase command within %g s", seconds);
    return text;
}

int PortRun::StartLoading()
{
    if (Interrupted())
        return Stopped(false, "preparing the load");
    // The reply time limit bounds the erase as a whole: a target that talks on without answering
    // (or syncs again after a restart) does not stretch it, as it would stretch a silence.
    if (m_options.replyTimeoutS > 0)
        m_session.SetEraseTimeLimit(std::chrono::ceil<std::chrono::milliseconds>(Seconds(m_options.replyTimeoutS)));
    WaitWithLimit(std::nullopt);
    switch (m_session.StartLoading()) {
    case StartOutcome::Started: return kExitLoaded;
    case StartOutcome::HexRefused: return Fail(kExitUsage, DescribeHexProblem(m_options.hexPath, m_session.HexCheck()));
    case StartOutcome::TmpFileFailed: return Fail(kExitWorkingFiles, std::string(texts::kTmpFileFails));
    case StartOutcome::ImageFailed:
        return Fail(kExitWorkingFiles,
            "cannot read " + m_options.hexPath + " or write the working files in the current directory");
    case StartOutcome::EraseRefused: return EraseFailed("the target answered the erase command with a wrong reply");
    case StartOutcome::EraseNoReply: return EraseFailed(EraseUnansweredText());
    case StartOutcome::TargetRestarted: return EraseFailed(std::string(texts::kTargetRestarted));
    case StartOutcome::Cancelled: return Stopped(false, "erasing the target");
    case StartOutcome::PortLost: return Stopped(true, "erasing the target");
    case StartOutcome::NotConnected: return Fail(kExitTarget, std::string(texts::kNotConnectedYet));
    case StartOutcome::NoHexFile: return Fail(kExitUsage, std::string(texts::kHexNotOpened));
    case StartOutcome::LoadDone: return Fail(kExitTarget, std::string(texts::kLoadingDone));
    }
    return kExitTarget;
}

int PortRun::Load()
{
    WaitWhileTargetTalks();
    switch (m_session.RunLoad()) {
    case LoadOutcome::Completed:
        m_messages.Beep();
        Succeed(texts::kLoadingCompleted, !m_options.verify);
        return kExitLoaded;
    case LoadOutcome::Cancelled: return Stopped(false, "loading");
    case LoadOutcome::PortLost: return Stopped(true, "loading");
    case LoadOutcome::HexReadFailed: return Fail(kExitUsage, "cannot read " + m_options.hexPath);
    case LoadOutcome::ImageWriteFailed:
        return Fail(kExitWorkingFiles, "cannot write the working files in the current directory");
    case LoadOutcome::NotStarted: return Fail(kExitTarget, "the load did not start");
    }
    return kExitTarget;
}

int PortRun::Verify()
{
    WaitWhileTargetTalks();
    switch (m_session.Verify()) {
    case VerifyOutcome::AllRight: Succeed(m_session.Progress().verifyText, true); return kExitLoaded;
    case VerifyOutcome::Differences: Succeed(m_session.Progress().verifyText, true); return kExitVerifyFailed;
    case VerifyOutcome::Cancelled: return Stopped(false, "reading the image back");
    case VerifyOutcome::PortLost: return Stopped(true, "reading the image back");
    case VerifyOutcome::ImageFailed:
        return Fail(kExitWorkingFiles, "cannot write the working files in the current directory");
    case VerifyOutcome::NoHexFile: return Fail(kExitUsage, std::string(texts::kHexNotOpened));
    case VerifyOutcome::NoImages: return Fail(kExitWorkingFiles, std::string(texts::kNoImageToVerify));
    case VerifyOutcome::LoadNotCompleted: return Fail(kExitTarget, std::string(texts::kLoadNotCompleted));
    }
    return kExitTarget;
}

int PortRun::FailAfter(int status, const std::string& text)
{
    m_summary = m_summary.empty() ? text : m_summary + "; " + text;
    m_messages.Concluded(m_summary);
    m_messages.Complain(text);
    return status;
}

int PortRun::Finish(int status)
{
    const bool verdictOrSuccess = status == kExitLoaded || status == kExitVerifyFailed;
    // The port is closed first: nothing is traced after the trace file is closed.
    m_session.Abandon();
    if (!m_trace.Close()) {
        const std::string text
            = "the trace file " + m_job.tracePath + " is incomplete: " + std::strerror(m_trace.LastErrno());
        status = FailAfter(verdictOrSuccess ? kExitUsage : status, text);
    }
    if (m_session.WorkingFilesLeft()) {
        const Session::WorkingFileNames names = m_session.WorkingFiles();
        const std::string text = "cannot delete the working files " + names.expected + " and " + names.readBack;
        status = FailAfter(verdictOrSuccess ? kExitWorkingFiles : status, text);
    }
    return status;
}

PortResult PortRun::Run()
{
    int status = kExitLoaded;
    // The file is checked before the port is touched: a refused file never reaches the target.
    for (int (PortRun::*step)() :
        { &PortRun::ChooseFile, &PortRun::OpenPort, &PortRun::ConnectTarget, &PortRun::StartLoading, &PortRun::Load }) {
        status = (this->*step)();
        if (status != kExitLoaded)
            break;
    }
    if (status == kExitLoaded && m_options.verify)
        status = Verify();
    return { Finish(status), m_summary };
}
