// dk4xx-target-sim as a program: first line, signals, power-up triggers, report files, exit codes.

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "SimSession.h"
#include "support/ChildProcess.h"

namespace simtest {
namespace {

const Bytes kSync(wire::kSync);

constexpr auto kProgramLimit = std::chrono::milliseconds(kReplyTimeoutMs);

// One run of the program; its standard input is a pipe that the test writes to.
Launch Program(std::vector<std::string> args)
{
    // argv[0] is the program's path, taken from the DK4XX_TARGET_SIM_PATH define.
    args.insert(args.begin(), DK4XX_TARGET_SIM_PATH);
    return Launch { .argv = args, .input = true };
}

class SimProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the XXXXXX in the string's own buffer and creates the folder; an ASSERT
        // failing in SetUp stops the test before its body runs.
        std::string pattern = (std::filesystem::temp_directory_path() / "simprogram.XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override
    {
        std::error_code ignored;
        // The error_code overload reports failure instead of throwing, so cleanup never aborts the
        // teardown.
        std::filesystem::remove_all(dir_, ignored);
    }
    static std::string ReadFile(const std::filesystem::path& path)
    {
        std::ifstream file(path, std::ios::binary);
        // Reads the whole file as bytes; a missing file yields an empty string.
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    std::filesystem::path dir_;
};

TEST_F(SimProgramTest, SessionThenTermWritesReportAndImage)
{
    const auto report = dir_ / "report.json";
    const auto image = dir_ / "image.bin";
    ChildProcess program(Program(
        { "--sync-interval", "50", "--erase-delay", "20", "--report", report.string(), "--image", image.string() }));
    ASSERT_TRUE(program.Started()) << program.StartProblem();
    // The program's first stdout line is the path of the loader's end; value_or turns a timeout
    // into an empty path.
    const std::string path = program.FirstLine(kProgramLimit).value_or("");
    ASSERT_FALSE(path.empty()) << program.Stderr();

    {
        // The line is closed at the end of this block, before the program is signalled.
        SlaveLine line(path);
        ASSERT_TRUE(line.IsOpen()) << path;
        ASSERT_TRUE(Handshake(line));
        ASSERT_TRUE(line.Write(wire::kEraseCommand));
        EXPECT_EQ(line.Read(7), Text(wire::kEraseReply) + "R");
        const Bytes frame = Frame(1.0f, Counting(0xC0));
        ASSERT_TRUE(line.Write(frame));
        // 25 bytes: the 24-byte frame echoed, then 'R'.
        EXPECT_EQ(line.Read(25), frame + "R");
    }

    program.Signal(SIGTERM);
    // SIGTERM ends the program with exit code 0, after it has written the report and the image.
    EXPECT_EQ(program.Wait(kProgramLimit), std::optional<int>(0));
    const std::string json = ReadFile(report);
    EXPECT_NE(json.find("\"framesReceived\": 1"), std::string::npos) << json;
    EXPECT_NE(json.find("\"eraseCommands\": 1"), std::string::npos) << json;
    // The image file holds exactly the one record that was loaded.
    EXPECT_EQ(ReadFile(image), Of(Counting(0xC0)));
}

struct PowerUpTrigger {
    const char* name;
    void (*trigger)(const ChildProcess&);
};

void PrintTo(const PowerUpTrigger& t, std::ostream* out)
{
    *out << t.name;
}

class SimProgramPowerUpTest : public SimProgramTest, public ::testing::WithParamInterface<PowerUpTrigger> { };

TEST_P(SimProgramPowerUpTest, WaitsSilentlyUntilTriggered)
{
    ChildProcess program(Program({ "--wait-power-up", "--sync-interval", "50" }));
    ASSERT_TRUE(program.Started()) << program.StartProblem();
    const std::string path = program.FirstLine(kProgramLimit).value_or("");
    ASSERT_FALSE(path.empty()) << program.Stderr();
    SlaveLine line(path);
    ASSERT_TRUE(line.IsOpen());

    // 150 ms of silence before the trigger: waiting for power-up sends nothing.
    EXPECT_EQ(line.Collect(150), "");
    GetParam().trigger(program);
    // The first bytes after the trigger are exactly one sync, with nothing ahead of it.
    EXPECT_EQ(line.ReadThrough(kSync), kSync);

    program.Signal(SIGINT);
    EXPECT_EQ(program.Wait(kProgramLimit), std::optional<int>(0));
}

INSTANTIATE_TEST_SUITE_P(Triggers, SimProgramPowerUpTest,
    ::testing::Values(PowerUpTrigger { "StdinLine", [](const ChildProcess& p) { p.WriteInput("go\n"); } },
        PowerUpTrigger { "Usr1", [](const ChildProcess& p) { p.Signal(SIGUSR1); } }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SimProgramTest, BadOptionsExitWithTwoAndSayWhy)
{
    // Each of these is refused at parse time, 99 being past the last echo offset.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>> {
             { "--bogus" }, { "--baud" }, { "--erase-delay", "x" }, { "--corrupt-echo-offset", "99" }, { "extra" } }) {
        SCOPED_TRACE(args.front());
        ChildProcess program(Program(args));
        ASSERT_TRUE(program.Started()) << program.StartProblem();
        // A refused command line exits with 2, explains itself on stderr and prints nothing on
        // stdout, not even a path.
        EXPECT_EQ(program.Wait(kProgramLimit), std::optional<int>(2));
        EXPECT_NE(program.Stderr(), "");
        EXPECT_EQ(program.Stdout(), "");
    }
}

TEST_F(SimProgramTest, HelpListsTheOptionsAndExitsZero)
{
    ChildProcess program(Program({ "--help" }));
    ASSERT_TRUE(program.Started()) << program.StartProblem();
    EXPECT_EQ(program.Wait(kProgramLimit), std::optional<int>(0));
    const std::string help = program.Stdout();
    EXPECT_NE(help.find("--corrupt-readback N"), std::string::npos) << help;
    EXPECT_NE(help.find("--report FILE"), std::string::npos) << help;
}

} // namespace
} // namespace simtest
