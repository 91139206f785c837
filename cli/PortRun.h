#pragma once
#include "cli/LoadOptions.h"
#include "cli/MessageSink.h"
#include "cli/TraceFile.h"
#include "engine/Session.h"
#include "sim/SimTarget.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>

// One port of a load: which port, and where its trace goes.
struct PortJob {
    std::string portText; // COMn, a device path or a by-id name; unused for a simulated target
    bool simulated = false; // a built-in simulated target instead of a port
    std::string tracePath; // empty: no trace
    bool tellSkipped = true; // name the HEX file's skipped records (a gang names them once for all)
};

struct PortResult {
    int status = 0; // ExitCode.h
    // How the port's load ended, in the words its run said it: "All right", "2errors",
    // "Loading is completed", "Erasing target fails, try again (why)", ...
    std::string summary;
};

// Runs the session's actions for one target, from the HEX check to the verdict, and turns their
// outcomes into lines and an exit status. A single load runs one on the main thread; a gang runs
// one per port, each on its own thread: nothing here is shared between runs but the Ctrl-C flag.
class PortRun {
public:
    // observer: progress of the running action (on this run's thread); may be null.
    PortRun(const LoadOptions& options, PortJob job, MessageSink& messages, SessionObserver* observer = nullptr);

    PortResult Run();
    // The session's last published progress; any thread.
    SessionProgress Progress() const { return m_session.Progress(); }

private:
    using Clock = std::chrono::steady_clock;

    int ChooseFile();
    int OpenPort();
    int ConnectTarget();
    int StartLoading();
    int Load();
    int Verify();
    // A wait that ended early: the port went away, or Ctrl-C.
    int Stopped(bool portLost, const char* what);
    // The target stayed silent for the reply time limit.
    int Silent(const char* what);
    int EraseFailed(const std::string& why);
    // Closes the port and the trace, and says what must still be said after the steps: working
    // files left, a trace that is incomplete. Either turns a verdict or a success into a failure.
    int Finish(int status);
    // Says what failed; the first such text is the port's summary.
    int Fail(int status, const std::string& text);
    // What went wrong after the verdict or success: said, and added to the summary.
    int FailAfter(int status, const std::string& text);
    void Succeed(std::string_view text);

    // Waits end on Ctrl-C, and where a limit is set, when it runs out. Once connected, the session
    // itself ends a wait when the target stays silent for --reply-timeout.
    void WaitWithLimit(std::optional<Clock::time_point> deadline);

    const LoadOptions& m_options;
    const PortJob m_job;
    MessageSink& m_messages;
    Session m_session;
    TraceFile m_trace;
    std::unique_ptr<sim::SimTarget> m_simulated;
    bool m_limitReached = false;
    std::string m_summary;
};
