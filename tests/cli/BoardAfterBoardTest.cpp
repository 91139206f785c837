// dk4xx-load --repeat and --log: board after board on one port (a simulated target that powers up
// again for each board) and on a gang, one JSON line per board that a strict reader takes, the
// summary per port, and the ends of a run: --count, Ctrl-C between boards, a HEX file changed.
#include "support/ChildProcess.h"
#include "support/FileText.h"
#include "support/HexWriter.h"
#include "support/Json.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

namespace {

using namespace std::chrono_literals;

constexpr std::chrono::milliseconds kRunLimit = 60s;

std::vector<json::Value> LogLines(const std::string& path)
{
    std::vector<json::Value> lines;
    std::istringstream text(ReadWholeFile(path));
    std::string line;
    while (std::getline(text, line)) {
        const std::optional<json::Value> value = json::Parse(line);
        EXPECT_TRUE(value && value->IsObject()) << "not a JSON object: " << line;
        if (value)
            lines.push_back(*value);
    }
    return lines;
}

class BoardAfterBoardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(dir.Path().empty());
        std::ofstream(hexPath, std::ios::binary) << HexFileText(TestImage(40));
    }

    // A simulated target on which `boards` boards power up one after the other, each once the
    // line has been quiet for boardChangeMs.
    void StartTarget(int boards, int boardChangeMs, std::vector<std::string> extra = {})
    {
        std::vector<std::string> args { DK4XX_TARGET_SIM_PATH, "--sync-interval", "50", "--erase-delay", "20",
            "--boards", std::to_string(boards), "--board-change", std::to_string(boardChangeMs) };
        args.insert(args.end(), extra.begin(), extra.end());
        target = std::make_unique<ChildProcess>(Launch { .argv = args, .folder = dir.Path() });
        ASSERT_TRUE(target->Started()) << target->StartProblem();
        const std::optional<std::string> line = target->FirstLine(5s);
        ASSERT_TRUE(line) << target->Stderr();
        targetPath = *line;
    }

    void StartLoader(std::vector<std::string> extra)
    {
        std::vector<std::string> args { DK4XX_LOAD_PATH, "-q", "--verify", "--repeat", "--log", logPath, hexPath };
        args.insert(args.end(), extra.begin(), extra.end());
        loader = std::make_unique<ChildProcess>(Launch { .argv = args, .folder = dir.Path() });
        ASSERT_TRUE(loader->Started()) << loader->StartProblem();
    }

    TempDir dir;
    std::string hexPath = dir.Path() + "/firmware.hex";
    std::string logPath = dir.Path() + "/boards.jsonl";
    std::unique_ptr<ChildProcess> target;
    std::unique_ptr<ChildProcess> loader;
    std::string targetPath;
};

// Three boards, the second of which comes back altered: three lines, each with its own outcome,
// the file's digest and record count, and the run fails as one board did.
TEST_F(BoardAfterBoardTest, ThreeBoardsGiveThreeLinesWithTheirOutcomes)
{
    ASSERT_NO_FATAL_FAILURE(StartTarget(3, 150, { "--faulty-board", "2", "--corrupt-readback", "37" }));
    ASSERT_NO_FATAL_FAILURE(StartLoader({ "-p", targetPath, "--count", "3" }));
    EXPECT_EQ(loader->Wait(kRunLimit), 1) << loader->Stderr();

    const std::vector<json::Value> lines = LogLines(logPath);
    ASSERT_EQ(lines.size(), 3u) << ReadWholeFile(logPath);
    const std::string expectedOutcomes[] { "passed", "differences", "passed" };
    const std::string digest = lines[0]["hexSha256"].AsString();
    EXPECT_EQ(digest.size(), 64u);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE("board " + std::to_string(i + 1));
        EXPECT_EQ(lines[i]["outcome"].AsString(), expectedOutcomes[i]);
        EXPECT_EQ(lines[i]["exitCode"].AsNumber(), i == 1 ? 1 : 0);
        EXPECT_EQ(lines[i]["differences"].AsNumber(), i == 1 ? 2 : 0);
        EXPECT_EQ(lines[i]["program"].AsString(), "dk4xx-load");
        EXPECT_EQ(lines[i]["port"].AsString(), targetPath);
        EXPECT_EQ(lines[i]["hexFile"].AsString(), "firmware.hex");
        EXPECT_EQ(lines[i]["hexSha256"].AsString(), digest);
        EXPECT_EQ(lines[i]["records"].AsNumber(), 40);
        EXPECT_GT(lines[i]["seconds"]["load"].AsNumber(), 0.0);
    }
    EXPECT_GT(lines[1]["seconds"]["powerUp"].AsNumber(), 0.1) << "the next board came after the quiet line";
    EXPECT_NE(loader->Stdout().find("Summary:\n" + targetPath + ": 3 boards: 2 passed, 1 failed (last failure: 2errors)"),
        std::string::npos)
        << loader->Stdout();
    EXPECT_TRUE(dir.FilesStartingWith("writehex_").empty());
}

// A board whose erase was refused keeps its link up; the next board is a new board all the same.
TEST_F(BoardAfterBoardTest, BoardWithARefusedEraseIsFollowedByTheNext)
{
    ASSERT_NO_FATAL_FAILURE(StartTarget(2, 150, { "--faulty-board", "1", "--wrong-erase-reply" }));
    ASSERT_NO_FATAL_FAILURE(StartLoader({ "-p", targetPath, "--count", "2" }));
    EXPECT_EQ(loader->Wait(kRunLimit), 4) << loader->Stderr();
    const std::vector<json::Value> lines = LogLines(logPath);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["outcome"].AsString(), "erase-failed");
    EXPECT_EQ(lines[1]["outcome"].AsString(), "passed");
}

// A gang on built-in simulated targets: every port goes board after board on its own. The log
// names each simulated port as the screen does, not by the pseudo-terminal under it.
TEST_F(BoardAfterBoardTest, GangRepeatsOnEveryPortAndSumsUpEach)
{
    ASSERT_NO_FATAL_FAILURE(StartLoader({ "--simulate", "2", "--count", "2" }));
    EXPECT_EQ(loader->Wait(kRunLimit), 0) << loader->Stderr();
    const std::vector<json::Value> lines = LogLines(logPath);
    ASSERT_EQ(lines.size(), 4u);
    int passed = 0;
    std::map<std::string, int> boardsOn;
    for (const json::Value& line : lines) {
        passed += line["outcome"].AsString() == "passed" ? 1 : 0;
        boardsOn[line["port"].AsString()] += 1;
        EXPECT_EQ(line["portName"].AsString(), "");
    }
    EXPECT_EQ(passed, 4);
    EXPECT_EQ(boardsOn, (std::map<std::string, int> { { "sim1", 2 }, { "sim2", 2 } }));
    for (const char* port : { "sim1", "sim2" })
        EXPECT_NE(loader->Stdout().find(std::string(port) + ": 2 boards: 2 passed, 0 failed\n"), std::string::npos)
            << loader->Stdout();
}

// Ctrl-C while waiting for the next board ends the run; the boards before it stand.
TEST_F(BoardAfterBoardTest, CtrlCBetweenBoardsEndsTheRunWithTheirVerdict)
{
    ASSERT_NO_FATAL_FAILURE(StartTarget(1, 150));
    ASSERT_NO_FATAL_FAILURE(StartLoader({ "-p", targetPath }));
    ASSERT_TRUE(loader->WaitForStdout("Waiting for the next board", kRunLimit)) << loader->Stderr();
    loader->Signal(SIGINT);
    EXPECT_EQ(loader->Wait(5s), 0) << loader->Stderr();
    EXPECT_NE(loader->Stdout().find(": 1 board: 1 passed, 0 failed"), std::string::npos) << loader->Stdout();
    EXPECT_EQ(LogLines(logPath).size(), 1u);
}

// The file is read and checked once: changed on disk, the run stops before the next board is
// loaded, and says so.
TEST_F(BoardAfterBoardTest, ChangedHexFileStopsTheRunBeforeTheNextBoard)
{
    ASSERT_NO_FATAL_FAILURE(StartTarget(2, 1500, { "--report", dir.Path() + "/report.json" }));
    ASSERT_NO_FATAL_FAILURE(StartLoader({ "-p", targetPath }));
    ASSERT_TRUE(loader->WaitForStdout("Waiting for the next board", kRunLimit)) << loader->Stderr();
    std::ofstream(hexPath, std::ios::binary | std::ios::trunc) << HexFileText(TestImage(41));
    EXPECT_EQ(loader->Wait(kRunLimit), 2) << loader->Stderr();
    EXPECT_NE(loader->Stderr().find("firmware.hex changed on disk since it was checked"), std::string::npos)
        << loader->Stderr();
    EXPECT_EQ(LogLines(logPath).size(), 1u);
    target->Signal(SIGTERM);
    ASSERT_EQ(target->Wait(5s), 0);
    const std::string report = ReadWholeFile(dir.Path() + "/report.json");
    EXPECT_NE(report.find("\"eraseCommands\": 1,"), std::string::npos) << "the second board was not touched";
}

} // namespace
