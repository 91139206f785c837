// dk4xx-line-table: how close dk4xx-load comes to the line. Runs the real programs from the build
// (dk4xx-load --verify against dk4xx-target-sim processes paced at 38400 baud both ways) and prints
// a Markdown table: wall time, the time the bytes of the load need on the line, their ratio, the
// loader's processor share and its peak memory, for 1 and 8 targets at once, and for a simulated
// USB adapter at the default 16 ms latency with and without the loader lowering it.
//
// The full table takes several minutes (4096 records need 70 s of line time); --quick takes one
// small image. Not run by the tests.
#include "support/ChildProcess.h"
#include "support/HexWriter.h"

#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kBaud = 38400;
constexpr double kLineBytesPerSecond = kBaud / 10.0; // start, eight data bits, stop
constexpr int kAdapterLatencyMs = 16; // an FTDI adapter as it comes

// Bytes on the line for one load and verify of that many records: the sync, the acknowledgement
// and the ready byte; the erase command, its reply and the ready byte; per record the frame, its
// echo and the ready byte; the end-of-load word, its echo and the ready byte; the read request,
// "AABB", 16 bytes a record, "CCDD" and the ready byte.
long LineBytes(long records)
{
    const long handshake = 10 + 10 + 1;
    const long erase = 4 + 6 + 1;
    const long endOfLoad = 4 + 4 + 1;
    const long readBack = 4 + 4 + 16 * records + 4 + 1;
    return handshake + erase + records * (24 + 24 + 1) + endOfLoad + readBack;
}

struct Row {
    long records;
    int targets;
    int adapterLatencyMs; // 0: no adapter between the target and the line
    bool lowered; // with an adapter: the loader may lower its latency timer
};

struct Measured {
    Row row;
    ProcessEnd loader;
    std::string problem; // empty when the load ran and verified "All right" on every target
};

// Far more than the largest row needs on the line (70 s): a run that takes longer hangs.
constexpr auto kRunLimit = 10min;

struct Setup {
    std::string bin; // dk4xx-load and dk4xx-target-sim
    std::string work; // working folder: HEX files, the loader's working files, the adapters' sysfs
};

std::string HexPath(const Setup& setup, long records)
{
    return setup.work + "/image" + std::to_string(records) + ".hex";
}

// What a program that failed said, kept in the working folder for a look afterwards.
void KeepMessages(const Setup& setup, const std::string& name, const ChildProcess& program)
{
    std::ofstream(setup.work + "/" + name + ".err", std::ios::app) << program.Stderr();
}

Measured Measure(const Row& row, const Setup& setup)
{
    Measured measured { row, {}, {} };
    // The simulated adapters keep their timers here; the loader finds them there only when it may
    // lower them, and otherwise looks at an empty tree.
    const std::string adapterRoot = setup.work + "/sysfs";
    const std::string emptyRoot = setup.work + "/no-sysfs";
    fs::create_directories(adapterRoot);
    fs::create_directories(emptyRoot);

    std::vector<std::unique_ptr<ChildProcess>> targets;
    std::vector<std::string> loaderArgs { setup.bin + "/dk4xx-load", "-q", "--verify", HexPath(setup, row.records) };
    for (int i = 0; i < row.targets; ++i) {
        // No power-up, sync or erase delay of its own: only the line counts.
        std::vector<std::string> args { setup.bin + "/dk4xx-target-sim", "--baud", std::to_string(kBaud),
            "--sync-interval", "1", "--erase-delay", "0" };
        if (row.adapterLatencyMs > 0)
            args.insert(args.end(),
                { "--adapter-latency", std::to_string(row.adapterLatencyMs), "--adapter-sysfs", adapterRoot });
        targets.push_back(std::make_unique<ChildProcess>(Launch { .argv = args, .folder = setup.work }));
        const std::optional<std::string> path = targets.back()->FirstLine(5s);
        if (!path) {
            measured.problem = "the simulated target did not start";
            KeepMessages(setup, "dk4xx-target-sim", *targets.back());
            return measured;
        }
        loaderArgs.insert(loaderArgs.end(), { "-p", *path });
    }
    if (row.adapterLatencyMs > 0)
        loaderArgs.insert(loaderArgs.end(), { "--sysfs-root", row.lowered ? adapterRoot : emptyRoot });

    ChildProcess loader(Launch { .argv = loaderArgs, .folder = setup.work, .output = Output::Discard });
    if (!loader.Started()) {
        measured.problem = "dk4xx-load did not start: " + loader.StartProblem();
        return measured;
    }
    const std::optional<int> status = loader.Wait(kRunLimit);
    if (!status)
        measured.problem = "dk4xx-load did not end";
    else if (*status != 0)
        measured.problem = "dk4xx-load ended with status " + std::to_string(*status);
    else
        measured.loader = *loader.End();
    if (!measured.problem.empty())
        KeepMessages(setup, "dk4xx-load", loader);
    for (const auto& target : targets) {
        target->Signal(SIGTERM);
        target->Wait(5s);
    }
    return measured;
}

std::string Cell(const char* format, double value)
{
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

void PrintHeader()
{
    std::printf("| targets | records | adapter | wall s | line s | ratio | CPU %% | CPU %% per target | peak MB |\n");
    std::printf("|--:|--:|:--|--:|--:|--:|--:|--:|--:|\n");
}

void PrintRow(const Measured& m)
{
    const Row& row = m.row;
    std::string adapter = "none";
    if (row.adapterLatencyMs > 0)
        adapter = std::to_string(row.adapterLatencyMs) + " ms, " + (row.lowered ? "lowered to 1 ms" : "kept");
    if (!m.problem.empty()) {
        std::printf("| %d | %ld | %s | %s |||||\n", row.targets, row.records, adapter.c_str(), m.problem.c_str());
        std::fflush(stdout);
        return;
    }
    const double line = static_cast<double>(LineBytes(row.records)) / kLineBytesPerSecond;
    const double share = 100.0 * m.loader.cpuSeconds / m.loader.wallSeconds;
    std::printf("| %d | %ld | %s | %s | %s | %s | %s | %s | %s |\n", row.targets, row.records, adapter.c_str(),
        Cell("%.2f", m.loader.wallSeconds).c_str(), Cell("%.2f", line).c_str(),
        Cell("%.3f", m.loader.wallSeconds / line).c_str(), Cell("%.2f", share).c_str(),
        Cell("%.2f", share / row.targets).c_str(),
        Cell("%.1f", static_cast<double>(m.loader.peakKilobytes) / 1024.0).c_str());
    std::fflush(stdout);
}

std::vector<Row> Rows(bool quick)
{
    const std::vector<long> sizes = quick ? std::vector<long> { 64 } : std::vector<long> { 64, 1024, 4096 };
    const long adapterRecords = quick ? 64 : 1024;
    std::vector<Row> rows;
    for (const long records : sizes) {
        rows.push_back({ records, 1, 0, false });
        rows.push_back({ records, 8, 0, false });
    }
    rows.push_back({ adapterRecords, 1, kAdapterLatencyMs, false });
    rows.push_back({ adapterRecords, 1, kAdapterLatencyMs, true });
    return rows;
}

std::string LoadAverage()
{
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

std::string ProgramFolder()
{
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    return error ? std::string(".") : self.parent_path().string();
}

int Usage()
{
    std::fputs("usage: dk4xx-line-table [--quick] [--bin DIR]\n"
               "  --quick    one small image (64 records) instead of 64, 1024 and 4096\n"
               "  --bin DIR  where dk4xx-load and dk4xx-target-sim are (default: this program's folder)\n",
        stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    bool quick = false;
    Setup setup { ProgramFolder(), {} };
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--quick")
            quick = true;
        else if (arg == "--bin" && i + 1 < argc)
            setup.bin = argv[++i];
        else
            return Usage();
    }
    char pattern[] = "/tmp/dk4xx-line-table-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
        std::perror("dk4xx-line-table: mkdtemp");
        return 1;
    }
    setup.work = pattern;
    const std::vector<Row> rows = Rows(quick);
    for (const Row& row : rows) {
        if (!fs::exists(HexPath(setup, row.records)))
            std::ofstream(HexPath(setup, row.records), std::ios::binary)
                << HexFileText(TestImage(static_cast<std::size_t>(row.records)));
    }

    std::printf("dk4xx-load --verify against dk4xx-target-sim at %d baud; load average before: %s\n\n", kBaud,
        LoadAverage().c_str());
    PrintHeader();
    int failures = 0;
    for (const Row& row : rows) {
        const Measured measured = Measure(row, setup);
        failures += measured.problem.empty() ? 0 : 1;
        PrintRow(measured);
    }
    std::printf("\nload average after: %s\n", LoadAverage().c_str());
    std::error_code ignored;
    if (failures == 0)
        fs::remove_all(setup.work, ignored);
    else
        std::printf("the programs' messages are in %s\n", setup.work.c_str());
    return failures == 0 ? 0 : 1;
}
