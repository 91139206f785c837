// dk4xx-load on several ports at once: the real program against simulated target programs, one
// per port, checking the exit status, the summary and what reached each target.
#include "support/HexWriter.h"
#include "support/ChildProcess.h"
#include "support/FileText.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>

namespace {

using namespace std::chrono_literals;

constexpr auto kRunLimit = 60s;

class GangLoadTest : public ::testing::Test {
protected:
    void SetUp() override { std::ofstream(hexPath, std::ios::binary) << HexFileText(image); }

    // One simulated target program per entry, each with its own faults.
    void StartTargets(const std::vector<std::vector<std::string>>& faults)
    {
        for (std::size_t i = 0; i < faults.size(); ++i) {
            std::vector<std::string> args { DK4XX_TARGET_SIM_PATH, "--sync-interval", "100", "--erase-delay", "50",
                "--report", ReportPath(i), "--image", ImagePath(i) };
            args.insert(args.end(), faults[i].begin(), faults[i].end());
            targets.push_back(std::make_unique<ChildProcess>(Launch { .argv = args }));
            ASSERT_TRUE(targets.back()->Started()) << targets.back()->StartProblem();
            const std::optional<std::string> path = targets.back()->FirstLine(5s);
            ASSERT_TRUE(path) << targets.back()->Stderr();
            ports.push_back(*path);
        }
    }

    std::vector<std::string> LoadArgs(const std::vector<std::string>& extra) const
    {
        std::vector<std::string> args { DK4XX_LOAD_PATH, hexPath };
        for (const std::string& port : ports)
            args.insert(args.end(), { "-p", port });
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }

    std::optional<int> Load(const std::vector<std::string>& extra)
    {
        loader = std::make_unique<ChildProcess>(Launch { .argv = LoadArgs(extra) });
        return loader->Wait(kRunLimit);
    }

    // The summary's line for each port, in the order of the ports.
    std::vector<std::string> Summary() const
    {
        const std::string out = loader->Stdout();
        const std::size_t start = out.rfind("Summary:\n");
        std::vector<std::string> lines;
        if (start == std::string::npos)
            return lines;
        std::istringstream rest(out.substr(start + 9));
        for (std::string line; std::getline(rest, line);)
            lines.push_back(line);
        return lines;
    }

    // Stops every target; each writes its report and image.
    void StopTargets()
    {
        for (const auto& target : targets) {
            target->Signal(SIGTERM);
            EXPECT_EQ(target->Wait(5s), 0);
        }
    }

    std::vector<std::uint8_t> TargetImage(std::size_t i) const
    {
        const std::string bytes = ReadWholeFile(ImagePath(i));
        return { bytes.begin(), bytes.end() };
    }

    int ReportCount(std::size_t i, const std::string& key) const
    {
        const std::string json = ReadWholeFile(ReportPath(i));
        std::smatch match;
        if (!std::regex_search(json, match, std::regex("\"" + key + "\"\\s*:\\s*(\\d+)")))
            return -1;
        return std::stoi(match[1]);
    }

    void ExpectNoWorkingFiles() const
    {
        EXPECT_TRUE(dir.FilesStartingWith("writehex_").empty());
        EXPECT_TRUE(dir.FilesStartingWith("readhex_").empty());
    }

    std::string ReportPath(std::size_t i) const { return dir.Path() + "/report" + std::to_string(i) + ".json"; }
    std::string ImagePath(std::size_t i) const { return dir.Path() + "/image" + std::to_string(i) + ".bin"; }

    TempDir dir;
    std::string hexPath = dir.Path() + "/firmware.hex";
    std::vector<std::uint8_t> image = TestImage(300);
    std::vector<std::unique_ptr<ChildProcess>> targets;
    std::vector<std::string> ports;
    std::unique_ptr<ChildProcess> loader;
};

// Each target is loaded in its own session: one target's faults touch neither the others' loads
// nor their verdicts, and the run's status is the worst of all.
TEST_F(GangLoadTest, EachPortEndsOnItsOwnAndTheWorstStatusCounts)
{
    StartTargets({ {}, { "--corrupt-readback", "37" }, { "--no-erase-reply" }, {} });
    EXPECT_EQ(Load({ "-q", "--verify", "--reply-timeout", "0.5" }), 4) << loader->Stderr();
    const std::vector<std::string> summary = Summary();
    ASSERT_EQ(summary.size(), 4u) << loader->Stdout();
    EXPECT_EQ(summary[0], ports[0] + ": All right");
    EXPECT_EQ(summary[1], ports[1] + ": 2errors");
    EXPECT_EQ(summary[2], ports[2] + ": Erasing target fails, try again (the target did not answer the erase command within 0.5 s)");
    EXPECT_EQ(summary[3], ports[3] + ": All right");
    StopTargets();
    EXPECT_EQ(TargetImage(0), image);
    EXPECT_EQ(TargetImage(1), image) << "the target itself holds the right image";
    EXPECT_EQ(ReportCount(2, "framesReceived"), 0);
    EXPECT_EQ(TargetImage(3), image);
    ExpectNoWorkingFiles();
}

TEST_F(GangLoadTest, RefusedFileTouchesNoPort)
{
    std::string text = HexFileText(image);
    text.replace(text.find('\n') + 1 + 41, 2, "00"); // the second record's checksum
    std::ofstream(hexPath, std::ios::binary) << text;
    StartTargets({ {}, {} });
    EXPECT_EQ(Load({ "--verify" }), 2);
    EXPECT_NE(loader->Stderr().find("line 2: bad checksum"), std::string::npos) << loader->Stderr();
    StopTargets();
    EXPECT_EQ(ReportCount(0, "bytesReceived"), 0);
    EXPECT_EQ(ReportCount(1, "bytesReceived"), 0);
}

// Ctrl-C in the middle of the loads stops every one of them and leaves no working file.
TEST_F(GangLoadTest, InterruptStopsEveryPort)
{
    StartTargets({ { "--baud", "38400" }, { "--baud", "38400" }, { "--baud", "38400" } });
    loader = std::make_unique<ChildProcess>(Launch { .argv = LoadArgs({ "--verify" }) });
    for (const std::string& port : ports)
        ASSERT_TRUE(loader->WaitForStderr(port + ": Loading", 20s)) << loader->Stderr();
    // Sessions that start in the same second each have working files of their own.
    EXPECT_EQ(dir.FilesStartingWith("writehex_").size(), 3u);
    EXPECT_EQ(dir.FilesStartingWith("readhex_").size(), 3u);
    loader->Signal(SIGINT);
    EXPECT_EQ(loader->Wait(10s), 130);
    EXPECT_EQ(Summary(),
        (std::vector<std::string> {
            ports[0] + ": interrupted", ports[1] + ": interrupted", ports[2] + ": interrupted" }));
    ExpectNoWorkingFiles();
    StopTargets();
    EXPECT_LT(ReportCount(0, "framesReceived"), 300);
}

struct AfterLoadCase {
    const char* name;
    bool killTarget; // the second target's line goes away; otherwise the loader gets Ctrl-C
    int status;
    std::string summary; // the second port's summary line, after its name
};

void PrintTo(const AfterLoadCase& c, std::ostream* os)
{
    *os << c.name;
}

class GangAfterLoadTest : public GangLoadTest, public ::testing::WithParamInterface<AfterLoadCase> { };

// A failure after a completed load replaces "Loading is completed" in the port's summary line; the
// other port's verdict stands.
TEST_P(GangAfterLoadTest, SummaryNamesTheFailureAfterTheLoad)
{
    std::ofstream(hexPath, std::ios::binary) << HexFileText(TestImage(20));
    // The second target streams its read-back for minutes: the fault strikes in its middle.
    StartTargets({ {}, { "--baud", "38400", "--readback-preamble", "1000000" } });
    loader = std::make_unique<ChildProcess>(Launch { .argv = LoadArgs({ "--verify" }) });
    ASSERT_TRUE(loader->WaitForStdout(ports[0] + ": All right\n", 20s)) << loader->Stdout();
    ASSERT_TRUE(loader->WaitForStderr(ports[1] + ": Reading", 20s)) << loader->Stderr();
    if (GetParam().killTarget)
        targets[1]->Signal(SIGKILL);
    else
        loader->Signal(SIGINT);
    EXPECT_EQ(loader->Wait(10s), GetParam().status) << loader->Stderr();
    EXPECT_EQ(Summary(), (std::vector<std::string> { ports[0] + ": All right", ports[1] + ": " + GetParam().summary }));
    ExpectNoWorkingFiles();
}

INSTANTIATE_TEST_SUITE_P(Failures, GangAfterLoadTest,
    ::testing::Values(AfterLoadCase { "port_gone_while_reading_back", true, 4,
                          "the port went away while reading the image back (cable or USB adapter unplugged?)" },
        AfterLoadCase { "interrupted_while_reading_back", false, 130, "interrupted" }),
    [](const auto& info) { return std::string(info.param.name); });

// --simulate N: as many built-in targets, each loaded and verified.
TEST(GangLoadSimulate, BuiltInTargetsAllLoadAndVerify)
{
    TempDir dir;
    const std::string hexPath = dir.Path() + "/firmware.hex";
    std::ofstream(hexPath) << HexFileText(TestImage(20));
    ChildProcess load(Launch { .argv = { DK4XX_LOAD_PATH, "--simulate", "3", "--verify", hexPath } });
    EXPECT_EQ(load.Wait(kRunLimit), 0) << load.Stderr();
    const std::string out = load.Stdout();
    const std::string summary = out.substr(out.rfind("Summary:\n"));
    EXPECT_EQ(summary, "Summary:\nsim1: All right\nsim2: All right\nsim3: All right\n");
    // Said once, by the run itself: the plain status lines leave it out.
    const std::string all = out + load.Stderr();
    EXPECT_EQ(all.find("sim1: Loading is completed"), all.rfind("sim1: Loading is completed")) << all;
    EXPECT_NE(all.find("sim1: Loading is completed"), std::string::npos) << all;
    EXPECT_TRUE(dir.FilesStartingWith("writehex_").empty());
    EXPECT_TRUE(dir.FilesStartingWith("readhex_").empty());
}

// A gang checks the file once, so it names the records it skipped once, not once per port.
TEST(GangLoadSimulate, SkippedRecordsAreNamedOnce)
{
    TempDir dir;
    const std::string hexPath = dir.Path() + "/firmware.hex";
    std::string text = ":020000040000FA\n" + HexFileText(TestImage(8), "\n");
    text.insert(text.rfind(":00000001FF"), HexRecord(0x05, 0, { 0x00, 0x00, 0x01, 0x41 }) + "\n");
    std::ofstream(hexPath) << text;
    ChildProcess load(Launch { .argv = { DK4XX_LOAD_PATH, "-q", "--simulate", "2", "--verify", hexPath } });
    EXPECT_EQ(load.Wait(kRunLimit), 0) << load.Stderr();
    const std::string out = load.Stdout();
    const std::string line
        = hexPath + ": 2 records without data skipped (extended linear address 0000, start linear address)\n";
    EXPECT_EQ(out.find(line), 0u) << out;
    EXPECT_EQ(out.find(line, 1), std::string::npos) << out;
    EXPECT_NE(out.find("sim2: All right\n"), std::string::npos) << out;
}

TEST(GangLoadSimulate, CountOutOfRangeIsAUsageError)
{
    TempDir dir;
    for (const char* count : { "0", "65", "-1" }) {
        ChildProcess usage(Launch { .argv = { DK4XX_LOAD_PATH, "--simulate", count, "firmware.hex" } });
        EXPECT_EQ(usage.Wait(kRunLimit), 2) << count;
        EXPECT_NE(usage.Stderr().find("--simulate"), std::string::npos) << usage.Stderr();
    }
}

} // namespace
