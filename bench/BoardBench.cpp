// dk4xx-board-bench: a bench that programs board after board. Runs the real programs of the build:
// dk4xx-target-sim processes paced at 38400 baud, each powering up board after board, and one
// dk4xx-load --repeat --verify --log on all of them. While it runs, the loader's resident memory
// and open descriptors are sampled from /proc; at the end its processor time (from wait4) is set
// against the wall time. Prints the figures and whether they meet the bench's goals: memory and
// descriptors flat from the first boards on (growth under 1 MB, none), under 1 % of a core per
// target. With --adapters every target sits behind a simulated USB serial adapter (an FTDI chip at
// its default 16 ms latency timer, which the loader lowers to 1 ms while it has the port open), as
// on a bench of USB adapters. Not run by the tests.
#include "support/ChildProcess.h"
#include "support/HexWriter.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kBaud = 38400;
constexpr auto kSampleEvery = 250ms;
constexpr auto kRunLimit = 30min;
constexpr double kMostGrowthKilobytes = 1024; // 1 MB
constexpr double kMostCpuPercentPerTarget = 1.0;

struct Options {
    int boards = 200; // in all, shared out over the targets
    int targets = 4;
    int records = 64;
    bool adapters = false;
};

struct Sample {
    long rssKilobytes = 0;
    int descriptors = 0;
    int boardsDone = 0;
};

std::optional<Options> ParseOptions(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--boards" && hasValue)
            options.boards = std::atoi(argv[++i]);
        else if (arg == "--targets" && hasValue)
            options.targets = std::atoi(argv[++i]);
        else if (arg == "--records" && hasValue)
            options.records = std::atoi(argv[++i]);
        else if (arg == "--adapters")
            options.adapters = true;
        else
            return std::nullopt;
    }
    if (options.boards < 1 || options.targets < 1 || options.records < 1 || options.boards % options.targets != 0)
        return std::nullopt;
    return options;
}

// VmRSS of the process, in kilobytes; 0 once it is gone.
long ResidentKilobytes(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    }
    return 0;
}

int OpenDescriptors(pid_t pid)
{
    DIR* folder = ::opendir(("/proc/" + std::to_string(pid) + "/fd").c_str());
    if (folder == nullptr)
        return 0;
    int count = 0;
    while (const dirent* entry = ::readdir(folder)) {
        if (entry->d_name[0] != '.')
            ++count;
    }
    ::closedir(folder);
    return count;
}

int LinesIn(const std::string& path)
{
    std::ifstream in(path);
    return static_cast<int>(std::count(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), '\n'));
}

std::string LoadAverage()
{
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

} // namespace

int main(int argc, char** argv)
{
    const std::optional<Options> options = ParseOptions(argc, argv);
    if (!options) {
        std::fputs("usage: dk4xx-board-bench [--boards N] [--targets T] [--records R] [--adapters]  (N a multiple of T)\n",
            stderr);
        return 2;
    }
    const fs::path bin = fs::canonical("/proc/self/exe").parent_path();
    char pattern[] = "/tmp/dk4xx-board-bench-XXXXXX";
    if (::mkdtemp(pattern) == nullptr)
        return 1;
    const std::string work = pattern;
    const std::string hexPath = work + "/firmware.hex";
    const std::string logPath = work + "/boards.jsonl";
    std::ofstream(hexPath, std::ios::binary) << HexFileText(TestImage(static_cast<std::size_t>(options->records)));
    const int perTarget = options->boards / options->targets;

    const std::string adapterRoot = work + "/sysfs";
    fs::create_directories(adapterRoot);
    std::vector<std::unique_ptr<ChildProcess>> targets;
    std::vector<std::string> loaderArgs { (bin / "dk4xx-load").string(), "-q", "--verify", "--repeat", "--count",
        std::to_string(perTarget), "--log", logPath, hexPath };
    if (options->adapters)
        loaderArgs.insert(loaderArgs.end(), { "--sysfs-root", adapterRoot });
    for (int i = 0; i < options->targets; ++i) {
        std::vector<std::string> args { (bin / "dk4xx-target-sim").string(), "--baud", std::to_string(kBaud),
            "--sync-interval", "50", "--erase-delay", "20", "--boards", std::to_string(perTarget), "--board-change",
            "100" };
        if (options->adapters)
            args.insert(args.end(), { "--adapter-latency", "16", "--adapter-sysfs", adapterRoot });
        targets.push_back(std::make_unique<ChildProcess>(Launch { .argv = args, .folder = work }));
        const std::optional<std::string> path = targets.back()->FirstLine(5s);
        if (!path) {
            std::fprintf(stderr, "dk4xx-board-bench: the simulated target did not start\n");
            return 1;
        }
        loaderArgs.insert(loaderArgs.end(), { "-p", *path });
    }

    const std::string loadBefore = LoadAverage();
    ChildProcess loader(Launch { .argv = loaderArgs, .folder = work, .output = Output::Discard });
    if (!loader.Started()) {
        std::fprintf(stderr, "dk4xx-board-bench: dk4xx-load did not start: %s\n", loader.StartProblem().c_str());
        return 1;
    }
    // A sample every so often; a process that has ended has no resident memory left.
    std::vector<Sample> samples;
    const auto deadline = Clock::now() + kRunLimit;
    while (Clock::now() < deadline) {
        std::this_thread::sleep_for(kSampleEvery);
        const Sample sample { ResidentKilobytes(loader.Pid()), OpenDescriptors(loader.Pid()), LinesIn(logPath) };
        if (sample.rssKilobytes == 0)
            break;
        samples.push_back(sample);
    }
    const std::optional<int> status = loader.Wait(10s);
    if (!status || *status != 0) {
        std::fprintf(stderr, "dk4xx-board-bench: dk4xx-load ended with %d\n%s", status.value_or(-1),
            loader.Stderr().c_str());
        return 1;
    }

    // From the moment every target has had its first board: what the loader keeps from then on
    // is what a long day at the bench would pile up.
    const auto first = std::find_if(samples.begin(), samples.end(),
        [&](const Sample& s) { return s.boardsDone >= options->targets; });
    if (first == samples.end() || samples.size() < 2) {
        std::fprintf(stderr, "dk4xx-board-bench: too few samples\n");
        return 1;
    }
    // A board's working files and the read-back come and go: what must not grow is the most the
    // loader holds at any moment, from the first quarter of the run to the last.
    const std::vector<Sample> run(first, samples.end());
    const std::size_t quarter = std::max<std::size_t>(1, run.size() / 4);
    const auto most = [](auto begin, auto end) {
        Sample top;
        for (auto it = begin; it != end; ++it) {
            top.rssKilobytes = std::max(top.rssKilobytes, it->rssKilobytes);
            top.descriptors = std::max(top.descriptors, it->descriptors);
        }
        return top;
    };
    const Sample early = most(run.begin(), run.begin() + static_cast<std::ptrdiff_t>(quarter));
    const Sample late = most(run.end() - static_cast<std::ptrdiff_t>(quarter), run.end());
    const ProcessEnd& end = *loader.End();
    const double cpuPercent = 100.0 * end.cpuSeconds / end.wallSeconds;
    const double perTargetPercent = cpuPercent / options->targets;
    const double growth = static_cast<double>(late.rssKilobytes - early.rssKilobytes);
    const int descriptorGrowth = late.descriptors - early.descriptors;
    const int logged = LinesIn(logPath);

    std::printf("dk4xx-load --repeat --verify --log on %d dk4xx-target-sim at %d baud%s, %d boards of %d records "
                "(%d a target); load average before: %s\n\n",
        options->targets, kBaud, options->adapters ? " behind USB adapters (16 ms, lowered to 1 ms)" : "",
        options->boards, options->records, perTarget, loadBefore.c_str());
    std::printf("| boards logged | wall s | s a board | RSS KB, most in the first / last quarter | growth KB | "
                "descriptors, most in the first / last quarter | CPU %% | CPU %% a target | samples |\n");
    std::printf("|--:|--:|--:|:-:|--:|:-:|--:|--:|--:|\n");
    std::printf("| %d | %.1f | %.2f | %ld / %ld | %.0f | %d / %d | %.2f | %.2f | %zu |\n", logged, end.wallSeconds,
        end.wallSeconds / perTarget, early.rssKilobytes, late.rssKilobytes, growth, early.descriptors,
        late.descriptors, cpuPercent, perTargetPercent, run.size());
    std::printf("\nload average after: %s\n", LoadAverage().c_str());
    const bool flatMemory = growth < kMostGrowthKilobytes;
    const bool flatDescriptors = descriptorGrowth == 0;
    const bool lightCpu = perTargetPercent < kMostCpuPercentPerTarget;
    std::printf("memory growth under 1 MB: %s; no descriptor gained: %s; under 1 %% of a core a target: %s; "
                "every board logged: %s\n",
        flatMemory ? "yes" : "NO", flatDescriptors ? "yes" : "NO", lightCpu ? "yes" : "NO",
        logged == options->boards ? "yes" : "NO");
    for (auto& target : targets)
        target->Signal(SIGTERM);
    for (auto& target : targets)
        (void)target->Wait(5s);
    std::error_code ignored;
    fs::remove_all(work, ignored);
    return flatMemory && flatDescriptors && lightCpu && logged == options->boards ? 0 : 1;
}
