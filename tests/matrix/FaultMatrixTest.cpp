// The fault matrix: each row runs the real dk4xx-load --verify against dk4xx-target-sim processes
// on pseudo-terminals, with one fault injected by the target, the disk or the environment, and
// checks the outcome the row names. Whatever the row, four things never happen: a loader that
// says "Loading is completed" or "All right" (or exits 0) while the target holds other bytes than
// the file's data, a loader killed by a signal, a loader that does not end, and a working file
// left in the folder.
#include "FaultMatrix.h"
#include "WindowsLoader.h"

#include "engine/Texts.h"
#include "protocol/WireCatalogue.h"
#include "support/ChildProcess.h"
#include "support/FileText.h"
#include "support/HexWriter.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

namespace matrix {

// Failures name the row instead of dumping its bytes.
void PrintTo(const Row& row, std::ostream* os)
{
    *os << row.name;
}

namespace {

using namespace std::chrono_literals;

// Every loader run ends well within this, or the row fails as a hang.
constexpr auto kRunLimit = 30s;
// The longest the loader may take to reach the moment a row strikes.
constexpr auto kMomentLimit = 20s;

struct Target {
    std::unique_ptr<ChildProcess> process;
    std::string path; // the loader's end of its line
    std::string imagePath;
    bool killed = false;
};

class FaultMatrixTest : public ::testing::TestWithParam<Row> {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(dir.Path().empty());
        if (const std::string why = Loader().WhyNot(row()); !why.empty())
            GTEST_SKIP() << why;
    }

    static const LoaderUnderTest& Loader() { return LoaderUnderTest::Get(DK4XX_LOAD_PATH); }

    const Row& row() const { return GetParam(); }

    std::vector<std::uint8_t> Data() const
    {
        std::vector<std::uint8_t> data = TestImage(static_cast<std::size_t>(row().records));
        if (row().hex == HexContent::EndMarkerInData) {
            for (std::size_t offset = 0; offset < data.size(); offset += 16)
                std::copy(wire::kReadBackEnd.begin(), wire::kReadBackEnd.end(), data.begin() + offset + 6);
            std::copy(wire::kReadBackEnd.begin(), wire::kReadBackEnd.end(), data.end() - 4);
        }
        return data;
    }

    std::string HexText() const
    {
        std::string text = HexFileText(Data());
        switch (row().hex) {
        case HexContent::Plain:
        case HexContent::EndMarkerInData: break;
        case HexContent::Damaged: {
            const std::size_t second = text.find('\n') + 1;
            const std::size_t checksum = text.find('\r', second) - 2;
            text.replace(checksum, 2, text.compare(checksum, 2, "00") == 0 ? "01" : "00");
            break;
        }
        case HexContent::Toolchain:
            text.insert(text.rfind(":00000001FF"), HexRecord(0x05, 0, { 0x00, 0x00, 0x01, 0x41 }) + "\r\n");
            text.insert(0, ":020000040000FA\r\n");
            break;
        }
        return text;
    }

    void WriteHexFile(const std::string& text) const
    {
        std::ofstream(hexPath, std::ios::binary | std::ios::trunc) << text;
    }

    void StartTarget(Target& target, const std::vector<std::string_view>& args, const std::string& name) const
    {
        target.imagePath = dir.Path() + "/" + name + ".bin";
        // A target that syncs and erases quickly: what a row checks is its fault, not these times.
        std::vector<std::string> argv { DK4XX_TARGET_SIM_PATH, "--sync-interval", "20", "--erase-delay", "20",
            "--image", target.imagePath };
        argv.insert(argv.end(), args.begin(), args.end());
        if (row().setting == Setting::TwoLoaders)
            argv.emplace_back("--wait-power-up");
        target.process = std::make_unique<ChildProcess>(Launch { .argv = argv });
        ASSERT_TRUE(target.process->Started()) << name << ": " << target.process->StartProblem();
        const std::optional<std::string> path = target.process->FirstLine(5s);
        ASSERT_TRUE(path) << name << ": " << target.process->Stderr();
        target.path = *path;
    }

    // Ends the target's process; its image file then holds what it stored.
    void StopTarget(Target& target) const
    {
        if (!target.process)
            return;
        if (target.killed) {
            target.process->Wait(5s);
            return;
        }
        target.process->Signal(SIGTERM);
        EXPECT_EQ(target.process->Wait(5s), 0) << target.process->Stderr();
    }

    Launch LoaderLaunch(const std::string& port, Launch launch = {}) const
    {
        // The loader's command: the Linux build's, or the Windows build's under Wine.
        launch.argv = Loader().Command();
        launch.argv.insert(launch.argv.end(), { "-p", port, hexPath, "--verify" });
        launch.argv.insert(launch.argv.end(), row().loaderArgs.begin(), row().loaderArgs.end());
        // The moment of a load shows only in the progress display.
        if (row().moment != Moment::Loading)
            launch.argv.emplace_back("-q");
        return launch;
    }

    bool ReachMoment(const ChildProcess& loader) const
    {
        switch (row().moment) {
        case Moment::None: return true;
        case Moment::WaitingForSync: return loader.WaitForStdout("Power up the target", kMomentLimit);
        case Moment::Erasing: return loader.WaitForStdout(texts::kTargetConnected, kMomentLimit);
        case Moment::Loading: return loader.WaitForStderr(texts::kLoading, kMomentLimit);
        case Moment::ReadingBack: return loader.WaitForStdout(texts::kLoadingCompleted, kMomentLimit);
        }
        return false;
    }

    // True when the loader has printed what only comes after the row's moment: a strike then
    // would not hit the step the row names.
    bool MomentPassed(const ChildProcess& loader) const
    {
        const std::string out = loader.Stdout();
        const auto printed = [&out](std::string_view text) { return out.find(text) != std::string::npos; };
        switch (row().moment) {
        case Moment::None: return false;
        case Moment::WaitingForSync: return printed(texts::kTargetConnected);
        case Moment::Erasing:
        case Moment::Loading: return printed(texts::kLoadingCompleted);
        case Moment::ReadingBack: return printed(texts::kAllRight) || printed(texts::kErrorsSuffix);
        }
        return false;
    }

    void Strike(const ChildProcess& loader, Target& target) const
    {
        switch (row().strike) {
        case Strike::None: break;
        case Strike::KillTarget:
            target.process->Signal(SIGKILL);
            target.killed = true;
            break;
        case Strike::Signal: loader.Signal(row().signal); break;
        case Strike::AppendToHex:
            std::ofstream(hexPath, std::ios::binary | std::ios::app) << HexFileText(TestImage(3));
            break;
        case Strike::TruncateHex: std::filesystem::resize_file(hexPath, std::filesystem::file_size(hexPath) / 2); break;
        case Strike::RewriteHex: {
            std::vector<std::uint8_t> other = Data();
            std::reverse(other.begin(), other.end());
            WriteHexFile(HexFileText(other));
            break;
        }
        case Strike::DeleteHex: std::filesystem::remove(hexPath); break;
        }
    }

    // What no run may ever do, whatever its row: hang, die by a signal, or claim what does not
    // hold for the bytes on the target.
    void CheckNeverWrong(const char* which, const ChildProcess& loader, const Target& target) const
    {
        SCOPED_TRACE(which);
        const std::optional<ProcessEnd>& end = loader.End();
        ASSERT_TRUE(end.has_value()) << "the loader did not end: " << loader.Stderr();
        ASSERT_TRUE(end->exited) << "a signal killed the loader: " << strsignal(end->status);
        const std::string out = LoaderUnderTest::Lines(loader.Stdout());
        const bool claimed = end->status == 0 || out.find(texts::kAllRight) != std::string::npos
            || out.find(texts::kLoadingCompleted) != std::string::npos;
        if (claimed && !target.killed) {
            const std::string image = ReadWholeFile(target.imagePath);
            EXPECT_EQ(std::vector<std::uint8_t>(image.begin(), image.end()), Data()) << "the target's image";
        }
    }

    // The outcome the row names.
    void CheckOutcome(
        const char* which, const ChildProcess& loader, int exitStatus, Ending ending, std::string_view text) const
    {
        SCOPED_TRACE(which);
        const std::optional<ProcessEnd>& end = loader.End();
        ASSERT_TRUE(end.has_value() && end->exited);
        const std::string out = LoaderUnderTest::Lines(loader.Stdout());
        const std::string err = LoaderUnderTest::Lines(loader.Stderr());
        EXPECT_EQ(end->status, exitStatus) << out << err;
        if (!text.empty()) {
            EXPECT_NE((out + err).find(text), std::string::npos) << out << err;
        }
        if (row().setting == Setting::StdoutClosed)
            return;
        EXPECT_EQ(out.find(texts::kAllRight) != std::string::npos, ending == Ending::Verified) << out;
        EXPECT_EQ(out.find(texts::kLoadingCompleted) != std::string::npos, ending != Ending::NotLoaded) << out;
    }

    void ExpectNoWorkingFiles(const std::string& folder) const
    {
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            EXPECT_FALSE(name.starts_with("writehex_") || name.starts_with("readhex_")) << "left behind: " << name;
        }
    }

    TempDir dir;
    std::string hexPath = dir.Path() + "/firmware.hex";
};

TEST_P(FaultMatrixTest, EndsAsTheRowSays)
{
    WriteHexFile(HexText());
    Target target;
    if (row().setting != Setting::PortMissing) {
        ASSERT_NO_FATAL_FAILURE(StartTarget(target, row().targetArgs, "target"));
    }
    const LoaderUnderTest::Port linked(
        Loader(), row().setting == Setting::PortMissing ? "/dev/dk4xx-no-such-port" : target.path);
    const std::string& port = linked.Name();

    Launch setting;
    if (row().setting == Setting::StdoutClosed)
        setting.output = Output::Unread;
    if (row().setting == Setting::FileSizeLimit)
        setting.fileSizeLimit = static_cast<rlim_t>(row().limit);
    const std::string readOnly = dir.Path() + "/read-only";
    // The folder is made writable again however the row ends, so that it can be removed.
    const std::unique_ptr<const std::string, void (*)(const std::string*)> writableAgain(
        &readOnly, [](const std::string* path) { ::chmod(path->c_str(), 0755); });
    if (row().setting == Setting::ReadOnlyFolder) {
        // Root writes into any folder: the loader runs as nobody, who may read the file and use
        // the line but not write here.
        ASSERT_EQ(::mkdir(readOnly.c_str(), 0555), 0);
        ASSERT_EQ(::chmod(readOnly.c_str(), 0555), 0);
        ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
        ASSERT_EQ(::chmod(hexPath.c_str(), 0644), 0);
        ASSERT_EQ(::chmod(port.c_str(), 0666), 0);
        setting.folder = readOnly;
        setting.unprivileged = true;
    }

    std::unique_ptr<ChildProcess> holder;
    if (row().setting == Setting::PortHeld) {
        holder = std::make_unique<ChildProcess>(LoaderLaunch(port));
        ASSERT_TRUE(holder->WaitForStdout("Power up the target", kMomentLimit)) << holder->Stderr();
    }

    Target secondTarget;
    std::unique_ptr<LoaderUnderTest::Port> secondPort;
    std::unique_ptr<ChildProcess> second;
    if (row().setting == Setting::TwoLoaders) {
        ASSERT_NO_FATAL_FAILURE(StartTarget(secondTarget, row().secondTargetArgs, "second-target"));
    }

    ChildProcess loader(LoaderLaunch(port, setting));
    ASSERT_TRUE(loader.Started()) << loader.StartProblem();
    if (row().setting == Setting::TwoLoaders) {
        // Both wait for their targets, which then power up together: the two loads start in the
        // same moment and make their working files in the same second.
        secondPort = std::make_unique<LoaderUnderTest::Port>(Loader(), secondTarget.path);
        second = std::make_unique<ChildProcess>(LoaderLaunch(secondPort->Name()));
        ASSERT_TRUE(loader.WaitForStdout("Power up the target", kMomentLimit)) << loader.Stderr();
        ASSERT_TRUE(second->WaitForStdout("Power up the target", kMomentLimit)) << second->Stderr();
        target.process->Signal(SIGUSR1);
        secondTarget.process->Signal(SIGUSR1);
    }
    ASSERT_TRUE(ReachMoment(loader)) << loader.Stdout() << loader.Stderr();
    const bool late = MomentPassed(loader);
    Strike(loader, target);
    EXPECT_FALSE(late) << "the row struck after its moment had passed: " << loader.Stdout();

    loader.Wait(kRunLimit);
    if (second)
        second->Wait(kRunLimit);
    if (holder) {
        holder->Signal(SIGINT);
        holder->Wait(kRunLimit);
        const std::optional<ProcessEnd>& held = holder->End();
        EXPECT_TRUE(held && held->exited && held->status == 130) << holder->Stderr();
    }
    StopTarget(target);
    StopTarget(secondTarget);

    ExpectNoWorkingFiles(dir.Path());
    if (row().setting == Setting::ReadOnlyFolder)
        ExpectNoWorkingFiles(readOnly);
    CheckNeverWrong("loader", loader, target);
    if (second)
        CheckNeverWrong("second loader", *second, secondTarget);
    CheckOutcome("loader", loader, row().exitStatus, row().ending, row().text);
    // The second loader's ending says all there is to its output.
    if (second)
        CheckOutcome("second loader", *second, row().secondExitStatus, row().secondEnding, {});
}

INSTANTIATE_TEST_SUITE_P(
    Rows, FaultMatrixTest, ::testing::ValuesIn(Rows()), [](const auto& info) { return std::string(info.param.name); });

// A fault the simulated target learns to inject is a fault the matrix must show.
TEST(FaultMatrixTable, EveryFaultOfTheSimulatedTargetHasARow)
{
    ChildProcess help(Launch { .argv = { DK4XX_TARGET_SIM_PATH, "--help" } });
    ASSERT_EQ(help.Wait(5s), 0);
    std::istringstream lines(help.Stdout());
    int options = 0;
    for (std::string line; std::getline(lines, line);) {
        if (!line.starts_with("  --"))
            continue;
        ++options;
        const std::string option = line.substr(2, line.find(' ', 2) - 2);
        const std::vector<std::string_view>& exempt = OptionsWithoutFault();
        if (std::find(exempt.begin(), exempt.end(), std::string_view(option).substr(2)) != exempt.end())
            continue;
        const bool used = std::any_of(Rows().begin(), Rows().end(), [&option](const Row& row) {
            return std::find(row.targetArgs.begin(), row.targetArgs.end(), option) != row.targetArgs.end()
                || std::find(row.secondTargetArgs.begin(), row.secondTargetArgs.end(), option)
                != row.secondTargetArgs.end();
        });
        EXPECT_TRUE(used) << option << " has no row in the fault matrix";
    }
    EXPECT_GT(options, 10) << help.Stdout();
}

TEST(FaultMatrixTable, ReadmeShowsTheMatrix)
{
    const std::string readme = ReadWholeFile(DK4XX_README_PATH);
    const std::string begin = "<!-- fault matrix: begin -->\n";
    const std::string end = "<!-- fault matrix: end -->";
    const std::size_t from = readme.find(begin);
    const std::size_t to = readme.find(end);
    ASSERT_NE(from, std::string::npos) << "README.md has no fault matrix";
    ASSERT_NE(to, std::string::npos);
    EXPECT_EQ(readme.substr(from + begin.size(), to - from - begin.size()), MarkdownTable())
        << "README.md's table differs from the rows: put the output of dk4xx-matrix-table in its place";
}

} // namespace
} // namespace matrix
