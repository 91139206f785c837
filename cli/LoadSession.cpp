/*
 * Runs the load of one target, or hands it to the gang code when the options name several. A
 * single load opens the board log, builds one port job and runs it through PortRun. Its console
 * messages end the progress line before each line they print. With repeat, it then prints a
 * summary for the one port.
 */
#include "cli/LoadSession.h"

#include "cli/Console.h"
#include "cli/ExitCode.h"
#include "cli/GangLoad.h"
#include "cli/MessageSink.h"
#include "cli/PortRun.h"
#include "cli/ProgressDisplay.h"

#include <cstdio>

namespace {

// A single load's lines: news on standard output, complaints on standard error, each after the
// progress line has been ended.
class ConsoleMessages : public MessageSink {
public:
    explicit ConsoleMessages(ProgressDisplay& progress)
        : m_progress(progress)
    {
    }

    void Say(std::string_view text) override
    {
        m_progress.Finish();
        std::printf("%.*s\n", static_cast<int>(text.size()), text.data());
        std::fflush(stdout);
    }

    void Complain(std::string_view text) override
    {
        m_progress.Finish();
        std::fprintf(stderr, "dk4xx-load: %.*s\n", static_cast<int>(text.size()), text.data());
    }

    void Beep() override
    {
        m_progress.Finish();
        // The bell goes out only when standard error is a terminal, so redirected output gets no
        // control character.
        if (IsTerminal(stderr))
            std::fputc('\a', stderr);
    }

private:
    ProgressDisplay& m_progress;
};

PortJob SingleJob(const LoadOptions& options, BoardLogFile* log)
{
    PortJob job;
    job.simulated = options.simulated > 0;
    // The port as shown and logged: sim1 for a simulated target, else the first --port, or COM1
    // when none was given; a single load uses only the first port.
    job.portText = job.simulated ? "sim1" : options.ports.empty() ? "COM1" : options.ports.front();
    job.tracePath = options.tracePath;
    job.log = log;
    return job;
}

} // namespace

bool OpenBoardLog(const LoadOptions& options, BoardLogFile& log)
{
    // No --log path counts as success, and the run goes on with no log.
    if (options.logPath.empty() || log.Open(options.logPath))
        return true;
    std::fprintf(stderr, "dk4xx-load: cannot open the board log %s: %s\n", options.logPath.c_str(), log.LastError().c_str());
    return false;
}

int RunLoadSession(const LoadOptions& options)
{
    if (IsGang(options))
        return RunGang(options);
    BoardLogFile log;
    if (!OpenBoardLog(options, log))
        return kExitUsage;
    ProgressDisplay progress(options.quiet);
    ConsoleMessages messages(progress);
    // The log pointer is null when no --log was given, and Record in PortRun then writes nothing.
    PortRun run(options, SingleJob(options, options.logPath.empty() ? nullptr : &log), messages, &progress);
    const PortResult result = run.Run();
    if (options.repeat) {
        progress.Finish();
        const std::string port = SingleJob(options, nullptr).portText;
        std::printf("Summary:\n%s: %s\n", port.c_str(), result.summary.c_str());
        std::fflush(stdout);
    }
    return result.status;
}
