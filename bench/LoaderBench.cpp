// How fast the loader's own work is, apart from the line: checking a HEX file, the pre-pass that
// writes the expected image, and a whole load and verify against the simulated target with no
// pacing, where the serial code and the engine steps are the limit.
#include "engine/HexFileCheck.h"
#include "engine/Session.h"
#include "engine/WorkingFiles.h"
#include "sim/SimTarget.h"
#include "support/HexWriter.h"
#include "support/TempDir.h"

#include <benchmark/benchmark.h>

#include <fstream>

namespace {

// Writes TestImage(records) as HEX text into the directory under a fixed name and returns its
// path; a second call in the same directory replaces the file.
std::string WriteHex(const TempDir& dir, std::size_t records)
{
    const std::string path = dir.Path() + "/bench.hex";
    // The temporary ofstream is flushed and closed at the end of this statement, so the file is
    // complete before its path is returned.
    std::ofstream(path, std::ios::binary) << HexFileText(TestImage(records));
    return path;
}

void CheckHex(benchmark::State& run)
{
    const auto records = static_cast<std::size_t>(run.range(0));
    const std::string text = HexFileText(TestImage(records));
    // The span views the string's bytes without copying, so text must outlive the timing loop.
    const std::span bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    for (auto _ : run)
        benchmark::DoNotOptimize(CheckHexText(bytes));
    // Items are HEX records and bytes are characters of the text, so the report gives records and
    // bytes per second for the 4096-record image.
    run.SetItemsProcessed(run.iterations() * static_cast<std::int64_t>(records));
    run.SetBytesProcessed(run.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(CheckHex)->Arg(4096);

void PrePass(benchmark::State& run)
{
    const auto records = static_cast<std::size_t>(run.range(0));
    TempDir dir;
    const std::string path = WriteHex(dir, records);
    LoaderState state;
    for (auto _ : run) {
        // Each iteration reloads the file and reopens the working files, so the time covers the
        // whole pre-pass and not only the image build.
        state.hexFile.Load(path);
        OpenWorkingFiles(state);
        benchmark::DoNotOptimize(BuildExpectedImage(state));
    }
    // The working files are removed once, after timing; a failed removal marks the run as an
    // error.
    if (RemoveWorkingFiles(state) != File::RemoveResult::Removed)
        run.SkipWithError("cannot delete the working files");
    run.SetItemsProcessed(run.iterations() * static_cast<std::int64_t>(records));
}
BENCHMARK(PrePass)->Arg(4096)->Unit(benchmark::kMillisecond);

void LoadAndVerify(benchmark::State& run)
{
    const auto records = static_cast<std::size_t>(run.range(0));
    TempDir dir;
    const std::string path = WriteHex(dir, records);
    for (auto _ : run) {
        // A fresh target and session per iteration, so each of the three rounds starts
        // unconnected; eraseDelayMs of 0 keeps the simulated erase from adding waiting to the
        // measured time.
        sim::SimOptions options;
        options.syncIntervalMs = 20;
        options.eraseDelayMs = 0;
        sim::SimTarget target(options);
        Session session;
        // Any step that does not return its expected outcome skips the benchmark with an error and
        // returns, so a broken round is never reported as a fast one.
        if (!target.Start() || session.SetUpPort(target.LoaderPath()) != PortOutcome::Ok
            || session.ChooseHexFile(path) != ChooseOutcome::Opened) {
            run.SkipWithError("cannot start the simulated target");
            return;
        }
        if (session.ConnectTarget() != ConnectOutcome::Connected || session.StartLoading() != StartOutcome::Started) {
            run.SkipWithError("target did not connect or erase");
            return;
        }
        if (session.RunLoad() != LoadOutcome::Completed) {
            run.SkipWithError("the load did not complete");
            return;
        }
        if (session.Verify() != VerifyOutcome::AllRight) {
            run.SkipWithError("verify found differences or failed");
            return;
        }
    }
    run.SetItemsProcessed(run.iterations() * static_cast<std::int64_t>(records));
}
// Only three iterations of 512 records, since each one is a whole connect, erase, load and verify.
BENCHMARK(LoadAndVerify)->Arg(512)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
