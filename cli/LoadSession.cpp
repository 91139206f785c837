#include "cli/LoadSession.h"

#include "cli/ExitCode.h"
#include "cli/Interrupt.h"
#include "cli/PortAdvice.h"
#include "cli/ProgressDisplay.h"
#include "cli/TraceFile.h"
#include "engine/HexFileCheck.h"
#include "engine/LoadStep.h"
#include "engine/StartLoading.h"
#include "engine/VerifyStep.h"
#include "engine/WorkingFiles.h"
#include "protocol/TargetLink.h"
#include "sim/SimTarget.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

void Say(const std::string& text)
{
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
}

void Complain(const std::string& text)
{
    std::fprintf(stderr, "dk4xx-load: %s\n", text.c_str());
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

class LoadSession {
public:
    explicit LoadSession(const LoadOptions& options)
        : m_options(options)
        , m_progress(options.quiet)
    {
    }
    ~LoadSession()
    {
        if (RemoveWorkingFiles(m_state) != File::RemoveResult::Removed)
            Complain(
                "cannot delete the working files " + m_state.expectedFileName + " and " + m_state.readbackFileName);
    }

    int Run();

private:
    int OpenPort();
    int ConnectTarget();
    int PrepareAndErase();
    int RunUntil(bool (*done)(const LoaderState&), const char* what);
    int Verify();
    int LinkStopped(std::uint8_t result, const char* what);

    // Waits end on Ctrl-C, and where a limit is set, when it runs out.
    void WaitWithLimit(std::optional<Clock::time_point> deadline);
    void WaitWhileTargetTalks(double silenceS);

    const LoadOptions& m_options;
    LoaderState m_state;
    ProgressDisplay m_progress;
    TraceFile m_trace;
    std::unique_ptr<sim::SimTarget> m_simulated;
    bool m_limitReached = false;
};

void LoadSession::WaitWithLimit(std::optional<Clock::time_point> deadline)
{
    m_limitReached = false;
    m_state.waitHook = [this, deadline] {
        if (Interrupted())
            return false;
        if (deadline && Clock::now() >= *deadline) {
            m_limitReached = true;
            return false;
        }
        return true;
    };
}

void LoadSession::WaitWhileTargetTalks(double silenceS)
{
    m_limitReached = false;
    if (silenceS <= 0) {
        WaitWithLimit(std::nullopt);
        return;
    }
    const auto since = Clock::now();
    const auto silence = Seconds(silenceS);
    m_state.waitHook = [this, since, silence] {
        if (Interrupted())
            return false;
        const auto lastHeard = std::max(since, m_state.port.LastReceiveTime());
        if (Clock::now() - lastHeard >= silence) {
            m_limitReached = true;
            return false;
        }
        return true;
    };
}

int LoadSession::LinkStopped(std::uint8_t result, const char* what)
{
    m_progress.Finish();
    if (result == kLinkPortLost) {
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

int LoadSession::OpenPort()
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
    const std::uint8_t init = InitLoader(m_state, portText);
    if (init != kInitOk) {
        Complain(PortAdvice(portText, m_state.port, init == kInitSetupFailed));
        return kExitPort;
    }
    m_state.portReady = 1;
    if (!m_options.tracePath.empty()) {
        if (!m_trace.Open(m_options.tracePath)) {
            Complain("cannot write the trace file " + m_options.tracePath);
            return kExitUsage;
        }
        m_state.port.SetTrace(m_trace.Sink());
    }
    return kExitLoaded;
}

int LoadSession::ConnectTarget()
{
    if (m_options.simulate)
        Say("Simulated target on " + m_state.port.DevicePath() + " is powering up");
    else
        Say("Power up the target now (waiting for its sync on " + m_options.port + "; Ctrl-C to stop)");
    std::optional<Clock::time_point> deadline;
    if (m_options.connectTimeoutS > 0)
        deadline = Clock::now() + Seconds(m_options.connectTimeoutS);
    WaitWithLimit(deadline);
    const std::uint8_t result = Connect(m_state);
    if (result == kLinkOk) {
        m_state.targetConnected = 1;
        Beep();
        Say("Target is connected");
        return kExitLoaded;
    }
    if (result == kLinkNo) {
        Complain("Sending acknowledgement fails. Please restart PC");
        return kExitTarget;
    }
    if (m_limitReached) {
        char text[160];
        std::snprintf(text, sizeof text, "no sync from the target within %g s: is it powered up and cabled to %s?",
            m_options.connectTimeoutS, m_options.port.c_str());
        Complain(text);
        return kExitTarget;
    }
    return LinkStopped(result, "waiting for the target's sync");
}

int LoadSession::PrepareAndErase()
{
    // The erase keeps its own limit; only Ctrl-C ends it early.
    WaitWithLimit(std::nullopt);
    const StartLoadOutcome outcome = StartLoading(m_state);
    switch (outcome.result) {
    case StartLoadResult::Started: return kExitLoaded;
    case StartLoadResult::HexRefused:
        Complain(DescribeHexProblem(m_options.hexPath, outcome.hexCheck));
        return kExitUsage;
    case StartLoadResult::TmpFileFailed:
        Complain("TMP file can not be opened.Is harddriver write-protected?");
        return kExitWorkingFiles;
    case StartLoadResult::ImageFailed:
        Complain("cannot read " + m_options.hexPath + " or write the working files in the current directory");
        return kExitWorkingFiles;
    case StartLoadResult::EraseFailed: Complain("Erasing target fails, try again "); return kExitTarget;
    case StartLoadResult::Cancelled: return LinkStopped(kLinkCancelled, "erasing the target");
    case StartLoadResult::PortLost: return LinkStopped(kLinkPortLost, "erasing the target");
    }
    return kExitTarget;
}

int LoadSession::RunUntil(bool (*done)(const LoaderState&), const char* what)
{
    WaitWhileTargetTalks(m_options.replyTimeoutS);
    while (!done(m_state)) {
        if (Interrupted())
            return LinkStopped(kLinkCancelled, what);
        IdleStep(m_state);
        if (m_state.linkFault != 0)
            return LinkStopped(m_state.linkFault, what);
        if (m_state.engineFault == EngineFault::HexReadFailed) {
            m_progress.Finish();
            Complain("cannot read " + m_options.hexPath);
            return kExitUsage;
        }
        if (m_state.engineFault == EngineFault::ImageWriteFailed) {
            m_progress.Finish();
            Complain("cannot write the working files in the current directory");
            return kExitWorkingFiles;
        }
        m_progress.Update(m_state);
    }
    m_progress.Update(m_state);
    m_progress.Finish();
    return kExitLoaded;
}

int LoadSession::Verify()
{
    SetPhase(m_state, kPhaseReadingBack);
    const int read = RunUntil([](const LoaderState& s) { return s.verifyDone == 1; }, "reading the image back");
    if (read != kExitLoaded)
        return read;
    std::string text;
    GetVerifyText(m_state, text);
    Say(text);
    if (m_state.engineFault == EngineFault::WorkingFilesNotRemoved) {
        Complain("cannot delete the working files " + m_state.expectedFileName + " and " + m_state.readbackFileName);
        return kExitWorkingFiles;
    }
    return m_state.mismatchCount == 0 && m_state.engineFault == EngineFault::None ? kExitLoaded : kExitVerifyFailed;
}

int LoadSession::Run()
{
    const HexCheckResult check = CheckHexFile(m_options.hexPath);
    if (!check.ok) {
        Complain(DescribeHexProblem(m_options.hexPath, check));
        return kExitUsage;
    }
    if (!m_state.hexFile.Open(m_options.hexPath, "rb")) {
        Complain("cannot read " + m_options.hexPath);
        return kExitUsage;
    }
    m_state.hexFileChosen = 1;

    if (const int opened = OpenPort(); opened != kExitLoaded)
        return opened;
    if (const int connected = ConnectTarget(); connected != kExitLoaded)
        return connected;
    if (Interrupted())
        return LinkStopped(kLinkCancelled, "preparing the load");
    if (const int started = PrepareAndErase(); started != kExitLoaded)
        return started;
    const int loaded = RunUntil([](const LoaderState& s) { return s.loadActive == 0; }, "loading");
    if (loaded != kExitLoaded)
        return loaded;
    m_state.loadFinished = 1;
    Beep();
    Say("Loading is completed");
    if (!m_options.verify)
        return kExitLoaded;
    return Verify();
}

} // namespace

int RunLoadSession(const LoadOptions& options)
{
    LoadSession session(options);
    return session.Run();
}
