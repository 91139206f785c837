// The wait for the line to take what was written ends at its deadline, however much is still
// queued: a device that stopped taking bytes must not hold the loader, nor a window being closed.
#include "serial/OutputDrain.h"
#include "serial/UniqueFd.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

// A local socket whose peer never reads: its output queue, as the same request reports a
// terminal's, keeps what was written.
struct StuckPeer {
    StuckPeer()
    {
        int ends[2] = { -1, -1 };
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) == 0) {
            writer.Reset(ends[0]);
            reader.Reset(ends[1]);
        }
    }
    UniqueFd writer;
    UniqueFd reader;
};

TEST(OutputDrain, EndsAtItsDeadlineWhenTheLineTakesNothing)
{
    StuckPeer line;
    ASSERT_TRUE(line.writer.Valid());
    const std::array<char, 24> frame {};
    ASSERT_EQ(::write(line.writer.Get(), frame.data(), frame.size()), static_cast<ssize_t>(frame.size()));

    const auto deadline = Clock::now() + std::chrono::milliseconds(290);
    EXPECT_FALSE(DrainOutputUntil(line.writer.Get(), deadline, 38400)) << "nothing left the queue";
    // Bounded, not timed: a wait without bound would hold the test far beyond this.
    EXPECT_LT(Clock::now() - deadline, std::chrono::seconds(2));
}

TEST(OutputDrain, ReturnsOnceTheQueueIsEmpty)
{
    StuckPeer line;
    ASSERT_TRUE(line.writer.Valid());
    const std::array<char, 24> frame {};
    ASSERT_EQ(::write(line.writer.Get(), frame.data(), frame.size()), static_cast<ssize_t>(frame.size()));
    std::array<char, 24> taken {};
    ASSERT_EQ(::read(line.reader.Get(), taken.data(), taken.size()), static_cast<ssize_t>(taken.size()));
    EXPECT_TRUE(DrainOutputUntil(line.writer.Get(), Clock::now() + std::chrono::seconds(30), 38400));
}

TEST(OutputDrain, DeviceThatCannotTellItsQueueIsNotWaitedOn)
{
    EXPECT_TRUE(DrainOutputUntil(-1, Clock::now() + std::chrono::seconds(30), 38400));
}

} // namespace
