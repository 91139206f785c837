// The port over a line inside the process: the same promises as over a device, for the simulated
// target of a platform without pseudo-terminals.
#include "serial/ComPort.h"
#include "serial/MemoryLine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <numeric>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The port opens over a MemoryLine shared with the test, named "memory". The test plays the target
// through the line's Target end.
class MemoryLineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(port.Create());
        ASSERT_TRUE(port.Open(line, "memory"));
        ASSERT_TRUE(port.Setup(38400, 0, 0));
    }

    // What the target sends.
    void Send(std::string_view bytes)
    {
        // Writes from the Target end, so the port reads these bytes.
        ASSERT_TRUE(line->Write(MemoryLine::End::Target,
            std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())));
    }

    // Shared so test and port hold the same line. Declared before port, so the port is destroyed
    // first.
    std::shared_ptr<MemoryLine> line = std::make_shared<MemoryLine>();
    CComPort port;
};

TEST_F(MemoryLineTest, WaitingBytesComeBackAtOnceEvenWhenFewerThanAsked)
{
    Send("0123456789");
    // More comes later, unless the read has returned by then: a read that waited for the whole
    // count would take it too.
    std::mutex mutex;
    std::condition_variable returned;
    bool done = false;
    std::thread late([&] {
        std::unique_lock lock(mutex);
        // Sends only if two seconds pass without the read returning; 10 + 14 bytes would fill the
        // 24-byte buffer.
        if (!returned.wait_for(lock, std::chrono::seconds(2), [&] { return done; }))
            Send("ABCDEFGHIJKLMN");
    });
    std::array<std::uint8_t, 24> buffer {};
    const auto got = port.Read(buffer, 30000);
    {
        // Set under the mutex so the late thread cannot miss it between its check and its wait.
        const std::lock_guard lock(mutex);
        done = true;
    }
    returned.notify_all();
    late.join();
    EXPECT_EQ(got, 10);
    EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + 10), "0123456789");
}

TEST_F(MemoryLineTest, WithNothingWaitingReadCollectsPiecesUntilCountIsReached)
{
    std::thread target([this] {
        for (int piece = 0; piece < 4; ++piece) {
            // Four 6-byte pieces 20 ms apart make exactly 24 bytes.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            Send("abcdef");
        }
    });
    std::array<std::uint8_t, 24> buffer {};
    const auto got = port.Read(buffer, 5000);
    target.join();
    EXPECT_EQ(got, 24);
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()), "abcdefabcdefabcdefabcdef");
}

TEST_F(MemoryLineTest, SilentLineTimesOutWithNothing)
{
    std::array<std::uint8_t, 1> byte {};
    EXPECT_EQ(port.Read(byte, 100), 0);
    EXPECT_EQ(port.Read(byte, 0), 0);
    EXPECT_FALSE(port.IsLost());
}

TEST_F(MemoryLineTest, AllByteValuesPassUnchangedBothWays)
{
    std::vector<std::uint8_t> all(256);
    std::iota(all.begin(), all.end(), 0);
    ASSERT_TRUE(port.Write(all));
    std::vector<std::uint8_t> atTarget(256);
    // Reading at the Target end takes what the port wrote.
    EXPECT_EQ(line->Read(MemoryLine::End::Target, atTarget), 256u);
    EXPECT_EQ(atTarget, all);

    ASSERT_TRUE(line->Write(MemoryLine::End::Target, all));
    std::vector<std::uint8_t> received(256);
    // All 256 bytes are already waiting, so one read returns them all.
    EXPECT_EQ(port.Read(received, 1000), 256);
    EXPECT_EQ(received, all);
}

TEST_F(MemoryLineTest, OpenAndClosePurgeWhatCameBefore)
{
    Send("stale");
    ASSERT_TRUE(port.Close());
    Send("while closed");
    ASSERT_TRUE(port.Open(line, "memory"));
    std::array<std::uint8_t, 16> buffer {};
    // Neither the bytes sent before Close nor those sent while closed reach the reopened port.
    EXPECT_EQ(port.Read(buffer, 50), 0);
    Send("R");
    EXPECT_EQ(port.Read(buffer, 1000), 1) << "the line still carries bytes after the port reopened";
}

TEST_F(MemoryLineTest, TargetThatHangsUpIsALostDeviceNotAQuietLine)
{
    Send("last");
    line->HangUp();
    std::array<std::uint8_t, 24> buffer {};
    // The four bytes buffered before the hang-up are read first; only the next read reports the
    // loss.
    EXPECT_EQ(port.Read(buffer, 5000), 4) << "what came before the hang-up is still read";
    EXPECT_EQ(port.Read(buffer, 5000), 0);
    EXPECT_TRUE(port.IsLost());
    const auto start = Clock::now();
    for (int i = 0; i < 1000; ++i)
        EXPECT_EQ(port.Read(buffer, 100), 0);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5)) << "reads on a lost port must not wait";
    EXPECT_FALSE(port.Write(buffer));

    CComPort again;
    // A hung-up line cannot be opened again.
    EXPECT_FALSE(again.Open(line, "memory"));
    EXPECT_EQ(again.LastError(), PortError::NoSuchDevice);
}

} // namespace
