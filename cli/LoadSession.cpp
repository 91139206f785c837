#include "cli/LoadSession.h"

#include "cli/ExitCode.h"
#include "cli/Interrupt.h"
#include "cli/LatencyNote.h"
#include "cli/PortAdvice.h"
#include "cli/ProgressDisplay.h"
#include "cli/TraceFile.h"
#include "engine/HexFileCheck.h"
#include "engine/Session.h"
#include "engine/Texts.h"
#include "sim/SimTarget.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

void Say(std::string_view text)
{
    std::printf("%.*s\n", static_cast<int>(text.size()), text.data());
    std::fflush(stdout);
}

void Complain(std::string_view text)
{
    std::fprintf(stderr, "dk4xx-load: %.*s\n", static_cast<int>(text.size()), text.data());
}

void Beep()
{
    if (::isatty(STDERR_FILENO))
        std::fputc('\a', stderr);
}

Clock::duration Seconds(double seconds)
{
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

// Runs the session's actions for one target and turns their outcomes into lines and an exit status.
class LoadRun {
public:
    explicit LoadRun(const LoadOptions& options)
        : m_options(options)
        , m_progress(options.quiet)
        , m_session(&m_progress)
    {
    }

    int Run();
    // What must still be said after the run: working files left, a trace that is incomplete.
    int Finish(int status);

private:
    int ChooseFile();
    int OpenPort();
    int ConnectTarget();
    int StartLoading();
    int Load();
    int Verify();
    // A wait that ended early: the port went away, Ctrl-C, or the reply time limit.
    int Stopped(bool portLost, const char* what);

    // Waits end on Ctrl-C, and where a limit is set, when it runs out.
    void WaitWithLimit(std::optional<Clock::time_point> deadline);
    // Waits end on Ctrl-C, and with --reply-timeout when the target stays silent that long.
    void WaitWhileTargetTalks();

    const LoadOptions& m_options;
    ProgressDisplay m_progress;
    Session m_session;
    TraceFile m_trace;
    std::unique_ptr<sim::SimTarget> m_simulated;
    bool m_limitReached = false;
};

void LoadRun::WaitWithLimit(std::optional<Clock::time_point> deadline)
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

void LoadRun::WaitWhileTargetTalks()
{
    m_limitReached = false;
    if (m_options.replyTimeoutS <= 0) {
        WaitWithLimit(std::nullopt);
        return;
    }
    const auto since = Clock::now();
    const auto silence = Seconds(m_options.replyTimeoutS);
    const CComPort& port = m_session.State().link.port;
    m_session.SetWaitHook([this, since, silence, &port] {
        if (Interrupted())
            return false;
        const auto lastHeard = std::max(since, port.LastReceiveTime());
        if (Clock::now() - lastHeard >= silence) {
            m_limitReached = true;
            return false;
        }
        return true;
    });
}

int LoadRun::Stopped(bool portLost, const char* what)
{
    m_progress.Finish();
    if (portLost) {
        Complain("the port went away while " + std::string(what) + " (cable or USB adapter unplugged?)");
        return kExitTarget;
    }
    if (Interrupted()) {
        Complain("interrupted");
        return kExitInterrupted;
    }
    if (m_limitReached) {
        char text[160];
        std::snprintf(text, sizeof text, "the target stayed silent for %g s while %s", m_options.replyTimeoutS, what);
        Complain(text);
        return kExitTarget;
    }
    Complain(std::string("stopped while ") + what);
    return kExitTarget;
}

int LoadRun::ChooseFile()
{
    switch (m_session.ChooseHexFile(m_options.hexPath)) {
    case ChooseOutcome::Opened: return kExitLoaded;
    case ChooseOutcome::Refused:
    case ChooseOutcome::CannotOpen:
        Complain(DescribeHexProblem(m_options.hexPath, m_session.HexCheck()));
        return kExitUsage;
    }
    return kExitUsage;
}

int LoadRun::OpenPort()
{
    std::string portText = m_options.port;
    if (m_options.simulate) {
        sim::SimOptions simulated;
        simulated.baud = 38400; // as fast as a real target on the line
        m_simulated = std::make_unique<sim::SimTarget>(simulated);
        if (!m_simulated->Start()) {
            Complain("cannot start the simulated target (no pseudo-terminal available)");
            return kExitPort;
        }
        portText = m_simulated->LoaderPath();
    }
    const PortOutcome opened = m_session.SetUpPort(portText);
    if (opened != PortOutcome::Ok) {
        Complain(PortAdvice(portText, m_session.State().link.port, opened == PortOutcome::SetupFailed));
        return kExitPort;
    }
    NoteLatencyOnce(m_session.State().link.port);
    if (!m_options.tracePath.empty()) {
        if (!m_trace.Open(m_options.tracePath)) {
            Complain("cannot write the trace file " + m_options.tracePath);
            return kExitUsage;
        }
        m_session.State().link.port.SetTrace(m_trace.Sink());
    }
    return kExitLoaded;
}

int LoadRun::ConnectTarget()
{
    if (m_options.simulate)
        Say("Simulated target on " + m_session.State().link.port.DevicePath() + " is powering up");
    else
        Say("Power up the target now (waiting for its sync on " + m_options.port + "; Ctrl-C to stop)");
    std::optional<Clock::time_point> deadline;
    if (m_options.connectTimeoutS > 0)
        deadline = Clock::now() + Seconds(m_options.connectTimeoutS);
    WaitWithLimit(deadline);
    switch (m_session.ConnectTarget()) {
    case ConnectOutcome::Connected:
        Beep();
        Say(texts::kTargetConnected);
        return kExitLoaded;
    case ConnectOutcome::AcknowledgementFailed: Complain(texts::kAcknowledgementFails); return kExitTarget;
    case ConnectOutcome::PortLost: return Stopped(true, "waiting for the target's sync");
    case ConnectOutcome::Cancelled:
        if (m_limitReached && !Interrupted()) {
            char text[160];
            std::snprintf(text, sizeof text, "no sync from the target within %g s: is it powered up and cabled to %s?",
                m_options.connectTimeoutS, m_options.port.c_str());
            Complain(text);
            return kExitTarget;
        }
        return Stopped(false, "waiting for the target's sync");
    case ConnectOutcome::PortNotReady: Complain(texts::kPortNotSetUp); return kExitPort;
    case ConnectOutcome::AlreadyConnected: Complain(texts::kAlreadyConnected); return kExitTarget;
    }
    return kExitTarget;
}

int LoadRun::StartLoading()
{
    if (Interrupted())
        return Stopped(false, "preparing the load");
    // The erase, too, ends when the target stays silent for the reply time limit.
    WaitWhileTargetTalks();
    switch (m_session.StartLoading()) {
    case StartOutcome::Started: return kExitLoaded;
    case StartOutcome::HexRefused:
        Complain(DescribeHexProblem(m_options.hexPath, m_session.HexCheck()));
        return kExitUsage;
    case StartOutcome::TmpFileFailed: Complain(texts::kTmpFileFails); return kExitWorkingFiles;
    case StartOutcome::ImageFailed:
        Complain("cannot read " + m_options.hexPath + " or write the working files in the current directory");
        return kExitWorkingFiles;
    case StartOutcome::EraseRefused:
        Complain(texts::kEraseFails);
        Complain("the target answered the erase command with a wrong reply");
        return kExitTarget;
    case StartOutcome::EraseNoReply:
        Complain(texts::kEraseFails);
        Complain("the target did not answer the erase command");
        return kExitTarget;
    case StartOutcome::Cancelled: return Stopped(false, "erasing the target");
    case StartOutcome::PortLost: return Stopped(true, "erasing the target");
    case StartOutcome::NotConnected: Complain(texts::kNotConnectedYet); return kExitTarget;
    case StartOutcome::NoHexFile: Complain(texts::kHexNotOpened); return kExitUsage;
    case StartOutcome::LoadDone: Complain(texts::kLoadingDone); return kExitTarget;
    }
    return kExitTarget;
}

int LoadRun::Load()
{
    WaitWhileTargetTalks();
    const LoadOutcome outcome = m_session.RunLoad();
    m_progress.Finish();
    switch (outcome) {
    case LoadOutcome::Completed:
        Beep();
        Say(texts::kLoadingCompleted);
        return kExitLoaded;
    case LoadOutcome::Cancelled: return Stopped(false, "loading");
    case LoadOutcome::PortLost: return Stopped(true, "loading");
    case LoadOutcome::HexReadFailed: Complain("cannot read " + m_options.hexPath); return kExitUsage;
    case LoadOutcome::ImageWriteFailed:
        Complain("cannot write the working files in the current directory");
        return kExitWorkingFiles;
    case LoadOutcome::NotStarted: Complain("the load did not start"); return kExitTarget;
    }
    return kExitTarget;
}

int LoadRun::Verify()
{
    WaitWhileTargetTalks();
    const VerifyOutcome outcome = m_session.Verify();
    m_progress.Finish();
    switch (outcome) {
    case VerifyOutcome::AllRight: Say(m_session.Progress().verifyText); return kExitLoaded;
    case VerifyOutcome::Differences: Say(m_session.Progress().verifyText); return kExitVerifyFailed;
    case VerifyOutcome::Cancelled: return Stopped(false, "reading the image back");
    case VerifyOutcome::PortLost: return Stopped(true, "reading the image back");
    case VerifyOutcome::ImageFailed:
        Complain("cannot write the working files in the current directory");
        return kExitWorkingFiles;
    case VerifyOutcome::NoHexFile: Complain(texts::kHexNotOpened); return kExitUsage;
    case VerifyOutcome::NoImages: Complain(texts::kNoImageToVerify); return kExitWorkingFiles;
    case VerifyOutcome::LoadNotCompleted: Complain(texts::kLoadNotCompleted); return kExitTarget;
    }
    return kExitTarget;
}

int LoadRun::Finish(int status)
{
    const bool verdictOrSuccess = status == kExitLoaded || status == kExitVerifyFailed;
    // The port is closed first: nothing is traced after the trace file is closed.
    m_session.Abandon();
    if (!m_trace.Close()) {
        Complain("the trace file " + m_options.tracePath + " is incomplete: " + std::strerror(m_trace.LastErrno()));
        if (verdictOrSuccess)
            status = kExitUsage;
    }
    if (m_session.WorkingFilesLeft()) {
        const LoaderState& state = m_session.State();
        Complain("cannot delete the working files " + state.expectedFileName + " and " + state.readbackFileName);
        if (verdictOrSuccess)
            status = kExitWorkingFiles;
    }
    return status;
}

int LoadRun::Run()
{
    // The file is checked before the port is touched: a refused file never reaches the target.
    if (const int chosen = ChooseFile(); chosen != kExitLoaded)
        return chosen;
    if (const int opened = OpenPort(); opened != kExitLoaded)
        return opened;
    if (const int connected = ConnectTarget(); connected != kExitLoaded)
        return connected;
    if (const int started = StartLoading(); started != kExitLoaded)
        return started;
    if (const int loaded = Load(); loaded != kExitLoaded)
        return loaded;
    if (!m_options.verify)
        return kExitLoaded;
    return Verify();
}

} // namespace

int RunLoadSession(const LoadOptions& options)
{
    LoadRun run(options);
    return run.Finish(run.Run());
}
