// dk4xx-target-sim as a program: first line, signals, power-up triggers, report files, exit codes.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "SimSession.h"

extern char** environ;

namespace simtest {
namespace {

using Clock = std::chrono::steady_clock;

const Bytes kSync(wire::kSync);

// One run of the program with pipes on its standard streams; killed if a test leaves it running.
class Program {
public:
    explicit Program(std::vector<std::string> args)
    {
        std::array<int, 2> in { -1, -1 }, out { -1, -1 }, err { -1, -1 };
        if (::pipe2(in.data(), O_CLOEXEC) != 0 || ::pipe2(out.data(), O_CLOEXEC) != 0
            || ::pipe2(err.data(), O_CLOEXEC) != 0) {
            return;
        }
        stdin_ = UniqueFd(in[1]);
        stdout_ = UniqueFd(out[0]);
        stderr_ = UniqueFd(err[0]);
        const UniqueFd childIn(in[0]), childOut(out[1]), childErr(err[1]);

        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_adddup2(&actions, childIn.Get(), STDIN_FILENO);
        ::posix_spawn_file_actions_adddup2(&actions, childOut.Get(), STDOUT_FILENO);
        ::posix_spawn_file_actions_adddup2(&actions, childErr.Get(), STDERR_FILENO);
        args.insert(args.begin(), DK4XX_TARGET_SIM_PATH);
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        pid_t pid = -1;
        if (::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0)
            pid_ = pid;
        ::posix_spawn_file_actions_destroy(&actions);
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;
    ~Program()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }

    bool Running() const { return pid_ > 0; }
    void Signal(int number) const { ::kill(pid_, number); }
    bool WriteStdin(std::string_view text) const
    {
        return ::write(stdin_.Get(), text.data(), text.size()) == static_cast<ssize_t>(text.size());
    }

    // Reads `fd` through the first newline (the whole stream when `line` is false), bounded.
    static std::string ReadFrom(int fd, bool line)
    {
        const auto deadline = Clock::now() + std::chrono::milliseconds(kReplyTimeoutMs);
        std::string text;
        while (Clock::now() < deadline && !(line && text.ends_with('\n'))) {
            pollfd p { fd, POLLIN, 0 };
            if (::poll(&p, 1, 50) <= 0)
                continue;
            char c = 0;
            if (::read(fd, &c, 1) != 1)
                break;
            text += c;
        }
        return text;
    }
    std::string StdoutLine() const { return ReadFrom(stdout_.Get(), true); }
    std::string StdoutAll() const { return ReadFrom(stdout_.Get(), false); }
    std::string StderrAll() const { return ReadFrom(stderr_.Get(), false); }

    // The exit code, or nothing when the program neither exits in time nor exits normally.
    std::optional<int> Wait()
    {
        const auto deadline = Clock::now() + std::chrono::milliseconds(kReplyTimeoutMs);
        while (Clock::now() < deadline) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                if (WIFEXITED(status))
                    return WEXITSTATUS(status);
                return std::nullopt;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return std::nullopt;
    }

private:
    pid_t pid_ = -1;
    UniqueFd stdin_, stdout_, stderr_;
};

class SimProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "simprogram.XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    static std::string ReadFile(const std::filesystem::path& path)
    {
        std::ifstream file(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    std::filesystem::path dir_;
};

TEST_F(SimProgramTest, SessionThenTermWritesReportAndImage)
{
    const auto report = dir_ / "report.json";
    const auto image = dir_ / "image.bin";
    Program program(
        { "--sync-interval", "50", "--erase-delay", "20", "--report", report.string(), "--image", image.string() });
    ASSERT_TRUE(program.Running());
    std::string path = program.StdoutLine();
    ASSERT_TRUE(path.ends_with('\n')) << path;
    path.pop_back();

    {
        SlaveLine line(path);
        ASSERT_TRUE(line.IsOpen()) << path;
        ASSERT_TRUE(Handshake(line));
        ASSERT_TRUE(line.Write(wire::kEraseCommand));
        EXPECT_EQ(line.Read(7), Text(wire::kEraseReply) + "R");
        const Bytes frame = Frame(1.0f, Counting(0xC0));
        ASSERT_TRUE(line.Write(frame));
        EXPECT_EQ(line.Read(25), frame + "R");
    }

    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(), std::optional<int>(0));
    const std::string json = ReadFile(report);
    EXPECT_NE(json.find("\"framesReceived\": 1"), std::string::npos) << json;
    EXPECT_NE(json.find("\"eraseCommands\": 1"), std::string::npos) << json;
    EXPECT_EQ(ReadFile(image), Of(Counting(0xC0)));
}

struct PowerUpTrigger {
    const char* name;
    void (*trigger)(const Program&);
};

void PrintTo(const PowerUpTrigger& t, std::ostream* out)
{
    *out << t.name;
}

class SimProgramPowerUpTest : public SimProgramTest, public ::testing::WithParamInterface<PowerUpTrigger> { };

TEST_P(SimProgramPowerUpTest, WaitsSilentlyUntilTriggered)
{
    Program program({ "--wait-power-up", "--sync-interval", "50" });
    ASSERT_TRUE(program.Running());
    std::string path = program.StdoutLine();
    ASSERT_TRUE(path.ends_with('\n')) << path;
    path.pop_back();
    SlaveLine line(path);
    ASSERT_TRUE(line.IsOpen());

    EXPECT_EQ(line.Collect(150), "");
    GetParam().trigger(program);
    EXPECT_EQ(line.ReadThrough(kSync), kSync);

    program.Signal(SIGINT);
    EXPECT_EQ(program.Wait(), std::optional<int>(0));
}

INSTANTIATE_TEST_SUITE_P(Triggers, SimProgramPowerUpTest,
    ::testing::Values(PowerUpTrigger { "StdinLine", [](const Program& p) { p.WriteStdin("go\n"); } },
        PowerUpTrigger { "Usr1", [](const Program& p) { p.Signal(SIGUSR1); } }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SimProgramTest, BadOptionsExitWithTwoAndSayWhy)
{
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>> {
             { "--bogus" }, { "--baud" }, { "--erase-delay", "x" }, { "--corrupt-echo-offset", "99" }, { "extra" } }) {
        SCOPED_TRACE(args.front());
        Program program(args);
        ASSERT_TRUE(program.Running());
        EXPECT_EQ(program.Wait(), std::optional<int>(2));
        EXPECT_NE(program.StderrAll(), "");
        EXPECT_EQ(program.StdoutAll(), "");
    }
}

TEST_F(SimProgramTest, HelpListsTheOptionsAndExitsZero)
{
    Program program({ "--help" });
    ASSERT_TRUE(program.Running());
    EXPECT_EQ(program.Wait(), std::optional<int>(0));
    const std::string help = program.StdoutAll();
    EXPECT_NE(help.find("--corrupt-readback N"), std::string::npos) << help;
    EXPECT_NE(help.find("--report FILE"), std::string::npos) << help;
}

} // namespace
} // namespace simtest
