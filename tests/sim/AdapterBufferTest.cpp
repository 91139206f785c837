// The simulated USB adapter's packets on a clock of the test's own: when held bytes go out.

#include <gtest/gtest.h>

#include <numeric>

#include "sim/AdapterBuffer.h"

namespace {

using sim::AdapterBuffer;
using std::chrono::milliseconds;

const AdapterBuffer::Clock::time_point t0 {};

TEST(AdapterBuffer, ShortReplyWaitsForTheNextTickOfTheTimer)
{
    AdapterBuffer adapter(t0);
    EXPECT_EQ(adapter.SendAt(), AdapterBuffer::Clock::time_point::max());
    EXPECT_FALSE(adapter.Add('R', t0 + milliseconds(5), milliseconds(16)));
    EXPECT_EQ(adapter.SendAt(), t0 + milliseconds(16));
    EXPECT_FALSE(adapter.Add('x', t0 + milliseconds(15), milliseconds(16)));
    EXPECT_EQ(adapter.SendAt(), t0 + milliseconds(16)) << "more bytes do not put the packet off";

    EXPECT_EQ(adapter.Take(t0 + milliseconds(16)), (std::vector<std::uint8_t> { 'R', 'x' }));
    EXPECT_TRUE(adapter.Empty());
    EXPECT_EQ(adapter.SendAt(), AdapterBuffer::Clock::time_point::max());
}

TEST(AdapterBuffer, TimerRestartsWithEachPacketAndRunsOnWhileNothingIsHeld)
{
    AdapterBuffer adapter(t0);
    (void)adapter.Add('a', t0 + milliseconds(3), milliseconds(16));
    (void)adapter.Take(t0 + milliseconds(18)); // sent a little late: the timer counts from here
    (void)adapter.Add('b', t0 + milliseconds(20), milliseconds(16));
    EXPECT_EQ(adapter.SendAt(), t0 + milliseconds(34));
    (void)adapter.Take(t0 + milliseconds(34));
    // Idle for three ticks: the next byte goes at the fourth.
    (void)adapter.Add('c', t0 + milliseconds(34 + 50), milliseconds(16));
    EXPECT_EQ(adapter.SendAt(), t0 + milliseconds(34 + 64));
}

TEST(AdapterBuffer, FullPacketGoesAtOnceInOrder)
{
    AdapterBuffer adapter(t0);
    std::vector<std::uint8_t> bytes(AdapterBuffer::kPacketBytes + 1);
    std::iota(bytes.begin(), bytes.end(), 0);
    for (std::size_t i = 0; i + 1 < AdapterBuffer::kPacketBytes; ++i)
        EXPECT_FALSE(adapter.Add(bytes[i], t0, milliseconds(16)));
    EXPECT_TRUE(adapter.Add(bytes[AdapterBuffer::kPacketBytes - 1], t0 + milliseconds(1), milliseconds(16)));
    EXPECT_EQ(adapter.Take(t0 + milliseconds(1)),
        std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + AdapterBuffer::kPacketBytes));
    EXPECT_FALSE(adapter.Add(bytes.back(), t0 + milliseconds(1), milliseconds(16)));
    EXPECT_EQ(adapter.SendAt(), t0 + milliseconds(17));
}

// A loader that lowers the timer while a reply is held gets it at the new timer's next tick.
TEST(AdapterBuffer, LoweredTimerTakesEffectForHeldBytes)
{
    AdapterBuffer adapter(t0);
    (void)adapter.Add('R', t0 + milliseconds(2), milliseconds(16));
    (void)adapter.Add('R', t0 + milliseconds(6), milliseconds(1));
    EXPECT_EQ(adapter.SendAt(), t0 + milliseconds(7));
    (void)adapter.Take(t0 + milliseconds(7));
    (void)adapter.Add('R', t0 + milliseconds(7), milliseconds(0)); // no timer shorter than 1 ms
    EXPECT_EQ(adapter.SendAt(), t0 + milliseconds(8));
}

} // namespace
