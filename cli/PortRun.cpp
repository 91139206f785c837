#include "cli/PortRun.h"

#include "cli/ExitCode.h"
#include "cli/Interrupt.h"
#include "cli/LatencyNote.h"
#include "cli/PortAdvice.h"
#include "engine/HexFileCheck.h"
#include "engine/ReasonTexts.h"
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
    return reasons::Silence(seconds);
}

} // namespace

PortRun::PortRun(const LoadOptions& options, PortJob job, MessageSink& messages, SessionObserver* observer)
    : m_options(options)
    , m_job(std::move(job))
    , m_messages(messages)
    , m_session(observer)
{
    if (m_options.replyTimeoutS > 0)
        m_session.SetReplyTimeout(std::chrono::duration_cast<std::chrono::milliseconds>(Seconds(m_options.replyTimeoutS)));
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

int PortRun::Fail(int status, const std::string& text)
{
    m_messages.Complain(text);
    if (m_summary.empty())
        m_summary = text;
    return status;
}

void PortRun::Succeed(std::string_view text)
{
    m_messages.Say(text);
    m_summary = text;
}

int PortRun::Stopped(bool portLost, const char* what)
{
    if (portLost)
        return Fail(
            kExitTarget, "the port went away while " + std::string(what) + " (cable or USB adapter unplugged?)");
    if (Interrupted())
        return Fail(kExitInterrupted, "interrupted");
    return Fail(kExitTarget, std::string("stopped while ") + what);
}

int PortRun::Silent(const char* what)
{
    return Fail(kExitTarget, SilenceText(m_options.replyTimeoutS) + " while " + what);
}

int PortRun::EraseFailed(const std::string& why)
{
    m_messages.Complain(texts::kEraseFails);
    m_messages.Complain(why);
    m_summary = std::string(texts::kEraseFails) + "(" + why + ")";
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
    const PortOutcome opened = m_session.SetUpPort(portText);
    if (opened != PortOutcome::Ok)
        return Fail(kExitPort, PortAdvice(portText, m_session.LastPortFailure(), opened == PortOutcome::SetupFailed));
    if (const std::string note = LatencyNoteOnce(m_session.PortLatency(), m_session.PortDevicePath()); !note.empty())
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
        if (m_limitReached && !Interrupted()) {
            char text[160];
            std::snprintf(text, sizeof text, "no sync from the target within %g s: is it powered up and cabled to %s?",
                m_options.connectTimeoutS, m_job.portText.c_str());
            return Fail(kExitTarget, text);
        }
        return Stopped(false, "waiting for the target's sync");
    case ConnectOutcome::PortNotReady: return Fail(kExitPort, std::string(texts::kPortNotSetUp));
    case ConnectOutcome::AlreadyConnected: return Fail(kExitTarget, std::string(texts::kAlreadyConnected));
    }
    return kExitTarget;
}

int PortRun::StartLoading()
{
    if (Interrupted())
        return Stopped(false, "preparing the load");
    WaitWithLimit(std::nullopt);
    switch (m_session.StartLoading()) {
    case StartOutcome::Started: return kExitLoaded;
    case StartOutcome::HexRefused: return Fail(kExitUsage, DescribeHexProblem(m_options.hexPath, m_session.HexCheck()));
    case StartOutcome::TmpFileFailed: return Fail(kExitWorkingFiles, std::string(texts::kTmpFileFails));
    case StartOutcome::ImageFailed:
        return Fail(kExitWorkingFiles,
            "cannot read " + m_options.hexPath + " or write the working files in the current directory");
    case StartOutcome::EraseRefused: return EraseFailed(std::string(reasons::kEraseWrongReply));
    case StartOutcome::EraseNoReply:
        // Cut short by the reply time limit, the erase failed all the same.
        if (m_session.ReplyTimedOut()) {
            m_messages.Complain(texts::kEraseFails);
            m_summary = std::string(texts::kEraseFails) + "(" + SilenceText(m_options.replyTimeoutS) + ")";
            return Silent("erasing the target");
        }
        return EraseFailed(std::string(reasons::kEraseNoReply));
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
    WaitWithLimit(std::nullopt);
    switch (m_session.RunLoad()) {
    case LoadOutcome::Completed:
        m_messages.Beep();
        Succeed(texts::kLoadingCompleted);
        return kExitLoaded;
    case LoadOutcome::NoReply: return Silent("loading");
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
    WaitWithLimit(std::nullopt);
    switch (m_session.Verify()) {
    case VerifyOutcome::AllRight: Succeed(m_session.Progress().verifyText); return kExitLoaded;
    case VerifyOutcome::Differences: Succeed(m_session.Progress().verifyText); return kExitVerifyFailed;
    case VerifyOutcome::NoReply: return Silent("reading the image back");
    case VerifyOutcome::Cancelled: return Stopped(false, "reading the image back");
    case VerifyOutcome::HexRefused:
        return Fail(kExitUsage, DescribeHexProblem(m_options.hexPath, m_session.HexCheck()));
    case VerifyOutcome::NotConnected: return Fail(kExitTarget, std::string(texts::kNotConnectedYet));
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
    m_messages.Complain(text);
    m_summary = m_summary.empty() ? text : m_summary + "; " + text;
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
