// The launcher every end-to-end test and the line table start programs with: what a launch asks
// for reaches the program, and a program that does not end takes nothing of the run with it.
#include "support/ChildProcess.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <string>

namespace {

using namespace std::chrono_literals;

// A descriptor that becomes readable when the process ends, whoever its parent is.
UniqueFd ProcessDescriptor(const std::string& pid)
{
    return UniqueFd(static_cast<int>(::syscall(SYS_pidfd_open, std::stoi(pid), 0)));
}

bool EndsWithin(const UniqueFd& process, std::chrono::milliseconds limit)
{
    pollfd end { process.Get(), POLLIN, 0 };
    return ::poll(&end, 1, static_cast<int>(limit.count())) == 1;
}

TEST(ChildProcessTest, PrefixFolderEnvironmentAndInputReachTheProgram)
{
    TempDir dir;
    ASSERT_FALSE(dir.Path().empty());
    ChildProcess shell(Launch { .argv = { "/bin/sh", "-c", "printf '%s|%s|' \"$PWD\" \"$PROBE\"; cat" },
        .prefix = { "env", "PROBE=from the prefix" },
        .folder = dir.Path(),
        .environment = { "PROBE=from the launch", "PATH=/usr/bin:/bin" },
        .input = true });
    ASSERT_TRUE(shell.Started()) << shell.StartProblem();
    ASSERT_TRUE(shell.WriteInput("typed"));
    shell.CloseInput();
    EXPECT_EQ(shell.Wait(5s), 0) << shell.Stderr();
    EXPECT_EQ(shell.Stdout(), dir.Path() + "|from the prefix|typed");
}

// A program that does not end in time is killed, with what it started, and reported as hung.
TEST(ChildProcessTest, HungProgramIsKilledWithWhatItStarted)
{
    ChildProcess shell(Launch { .argv = { "/bin/sh", "-c", "sleep 60 & echo $!; wait" } });
    const std::optional<std::string> started = shell.FirstLine(5s);
    ASSERT_TRUE(started) << shell.Stderr();
    const UniqueFd sleeper = ProcessDescriptor(*started);
    ASSERT_TRUE(sleeper.Valid());
    EXPECT_EQ(shell.Wait(100ms), std::nullopt);
    EXPECT_FALSE(shell.End().has_value());
    EXPECT_TRUE(EndsWithin(sleeper, 5s)) << "what the hung program started is still running";
}

struct EndCase {
    const char* name;
    const char* script;
    Output output;
    int signal; // sent once the program has started; 0: none
    bool exited;
    int status;
};

void PrintTo(const EndCase& c, std::ostream* os)
{
    *os << c.name;
}

class ChildProcessEndTest : public ::testing::TestWithParam<EndCase> { };

TEST_P(ChildProcessEndTest, TellsExitFromSignal)
{
    const EndCase& c = GetParam();
    ChildProcess shell(Launch { .argv = { "/bin/sh", "-c", c.script }, .output = c.output });
    ASSERT_TRUE(shell.WaitForStderr("started", 5s)) << shell.Stderr();
    if (c.signal != 0)
        shell.Signal(c.signal);
    ASSERT_TRUE(shell.Wait(5s).has_value());
    ASSERT_TRUE(shell.End().has_value());
    EXPECT_EQ(shell.End()->exited, c.exited);
    EXPECT_EQ(shell.End()->status, c.status);
    EXPECT_EQ(*shell.Wait(0ms), c.exited ? c.status : 128 + c.status);
}

INSTANTIATE_TEST_SUITE_P(Ends, ChildProcessEndTest,
    ::testing::Values(EndCase { "exit_status", "echo started >&2; exit 3", Output::Collect, 0, true, 3 },
        EndCase { "signal", "echo started >&2; sleep 60", Output::Collect, SIGTERM, false, SIGTERM },
        // Standard output nobody reads: the first write ends the program as `| head` would.
        EndCase { "unread_output", "echo started >&2; echo lost", Output::Unread, 0, false, SIGPIPE }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
