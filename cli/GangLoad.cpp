/*
 * Runs one load on several ports at once. RunGang checks the HEX file once, opens the shared board
 * log, and builds one PortRun per port whose PortMessages all feed one GangConsole. Each run gets
 * its own jthread, which stores its PortResult once in Results; the main thread waits on Results
 * in 100 ms steps and redraws every port's status between waits. When every port has ended, the
 * threads are joined, the status lines taken off, and a summary printed, with the worst port
 * status as the exit code.
 */
#include "cli/GangLoad.h"

#include "cli/Console.h"
#include "cli/ExitCode.h"
#include "cli/GangConsole.h"
#include "cli/LoadSession.h"
#include "cli/PortRun.h"
#include "engine/HexFileCheck.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace {

constexpr auto kRefreshInterval = std::chrono::milliseconds(100);

struct GangPort {
    std::string label;
    PortJob job;
};

std::vector<GangPort> GangPorts(const LoadOptions& options)
{
    std::vector<GangPort> ports;
    // With --simulate N the gang has N ports named sim1 to simN; otherwise one port per name
    // given, in order.
    const std::size_t count
        = options.simulated > 0 ? static_cast<std::size_t>(options.simulated) : options.ports.size();
    for (std::size_t i = 0; i < count; ++i) {
        GangPort port;
        port.job.simulated = options.simulated > 0;
        port.job.portText = port.job.simulated ? "sim" + std::to_string(i + 1) : options.ports[i];
        port.label = port.job.portText;
        // One trace per port: FILE.1, FILE.2, ... in the order of the ports.
        if (!options.tracePath.empty())
            port.job.tracePath = options.tracePath + "." + std::to_string(i + 1);
        ports.push_back(std::move(port));
    }
    return ports;
}

// The ports' results as their threads end.
class Results {
public:
    explicit Results(std::size_t ports)
        : m_results(ports)
    {
    }

    // Called once per port from that port's thread; m_ended counts the calls, and WaitAllEnded
    // compares it with the number of ports.
    void Set(std::size_t port, PortResult result)
    {
        {
            const std::lock_guard lock(m_mutex);
            m_results[port] = std::move(result);
            ++m_ended;
        }
        // Notifying after the lock is released lets the waiting main thread take the mutex at
        // once.
        m_changed.notify_all();
    }

    // Waits until every port ended or the time passed; true when every port ended.
    bool WaitAllEnded(std::chrono::milliseconds time)
    {
        std::unique_lock lock(m_mutex);
        // The predicate is checked under the lock, so a spurious wakeup does not end the wait;
        // false after the time means the caller redraws and waits again.
        return m_changed.wait_for(lock, time, [this] { return m_ended == m_results.size(); });
    }

    std::optional<PortResult> Of(std::size_t port) const
    {
        const std::lock_guard lock(m_mutex);
        // A copy taken under the lock; empty while the port's thread is still running.
        return m_results[port];
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::optional<PortResult>> m_results;
    std::size_t m_ended = 0;
};

std::vector<PortStatus> Statuses(
    const std::vector<std::unique_ptr<PortRun>>& runs, const Results& results, bool boardAfterBoard)
{
    std::vector<PortStatus> statuses;
    for (std::size_t port = 0; port < runs.size(); ++port) {
        const std::optional<PortResult> result = results.Of(port);
        // An ended port shows its summary; a running one its progress, and when boards are loaded
        // one after another also its passed and failed counts.
        PortStatus status = result ? FinishedStatus(result->summary) : StatusOf(runs[port]->Progress());
        if (boardAfterBoard && !result)
            status = WithBoardCounts(status, runs[port]->Passed(), runs[port]->Failed());
        statuses.push_back(status);
    }
    return statuses;
}

} // namespace

bool IsGang(const LoadOptions& options)
{
    // A single port, or --simulate 1, is not a gang and runs alone.
    if (options.simulated > 0)
        return options.simulated > 1;
    return options.ports.size() > 1;
}

int RunGang(const LoadOptions& options)
{
    // Once, before any port is touched: a refused file reaches no target. Each port's session
    // reads and checks it again for itself.
    HexText text;
    const HexCheckResult check = ReadAndCheckHexFile(options.hexPath, text);
    if (!check.ok) {
        std::fprintf(stderr, "dk4xx-load: %s\n", DescribeHexProblem(options.hexPath, check).c_str());
        return kExitUsage;
    }
    // The checked text is closed before the ports start; each port's session opens and checks the
    // file again.
    text.Close();
    if (!check.skipped.empty())
        std::printf("%s\n", DescribeSkippedRecords(options.hexPath, check).c_str());
    BoardLogFile log;
    if (!OpenBoardLog(options, log))
        return kExitUsage;

    const std::vector<GangPort> ports = GangPorts(options);
    std::vector<std::string> labels;
    for (const GangPort& port : ports)
        labels.push_back(port.label);
    GangConsole console(labels, !options.quiet);
    std::vector<std::unique_ptr<GangConsole::PortMessages>> messages;
    std::vector<std::unique_ptr<PortRun>> runs;
    for (std::size_t i = 0; i < ports.size(); ++i) {
        messages.push_back(std::make_unique<GangConsole::PortMessages>(console, i));
        PortJob job = ports[i].job;
        // Skipped records were reported once above, so no port repeats them.
        job.tellSkipped = false;
        // Every port gets the same BoardLogFile, whose Write takes its own lock.
        job.log = options.logPath.empty() ? nullptr : &log;
        runs.push_back(std::make_unique<PortRun>(options, job, *messages.back()));
    }

    Results results(ports.size());
    // Shown once before any thread starts, so every port has a status line from the beginning.
    console.Show(Statuses(runs, results, options.repeat));
    std::vector<std::jthread> threads;
    for (std::size_t i = 0; i < runs.size(); ++i)
        threads.emplace_back([&results, &runs, i] { results.Set(i, runs[i]->Run()); });
    while (!results.WaitAllEnded(kRefreshInterval))
        console.Show(Statuses(runs, results, options.repeat));
    // Clearing the jthreads joins them; their runs have all ended, since WaitAllEnded returned
    // true.
    threads.clear();
    console.Close();

    int status = kExitLoaded;
    std::string summary = "Summary:\n";
    for (std::size_t i = 0; i < ports.size(); ++i) {
        // A port with no stored result counts as a target failure in the exit status.
        const PortResult result = results.Of(i).value_or(PortResult { kExitTarget, "no result" });
        // Starting from kExitLoaded, WorstExit keeps the worst status of all ports.
        status = WorstExit(status, result.status);
        summary += ports[i].label + ": " + result.summary + "\n";
    }
    std::fputs(summary.c_str(), stdout);
    std::fflush(stdout);
    // One bell for the whole gang, and only when standard error is a terminal.
    if (IsTerminal(stderr))
        std::fputc('\a', stderr);
    return status;
}
