// The Windows port's reads on a COM port whose line is the simulated target's, paced as a 38400
// baud line: the target sends its sync, 10 bytes, every 100 ms until it is acknowledged. Run by
// tests/windows/with-simulated-com-port, which names the port in DK4XX_TEST_COM_PORT.
#include "protocol/WireCatalogue.h"
#include "serial/ComPort.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

class ComPortLineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* number = std::getenv("DK4XX_TEST_COM_PORT");
        if (number == nullptr)
            GTEST_SKIP() << "no COM port on the simulated target's line: scripts/test-windows gives one";
        ASSERT_TRUE(port.Create());
        ASSERT_TRUE(port.Open(std::atoi(number))) << port.LastErrorText();
        ASSERT_TRUE(port.Setup(38400, 0, 0)) << port.LastErrorText();
        ASSERT_NO_FATAL_FAILURE(SkipToTheEndOfASync());
    }

    // Reads byte by byte up to the end of a sync after which the line is quiet. Syncs the line
    // held while the test started may be queued one behind the other; they are read away first,
    // or the reads under test would find them waiting.
    void SkipToTheEndOfASync()
    {
        std::array<std::uint8_t, 1> byte {};
        for (std::size_t read = 0; read < 64 * wire::kSync.size(); ++read) {
            ASSERT_EQ(port.Read(byte, 1000), 1) << "the target sends no sync";
            if (byte[0] != static_cast<std::uint8_t>(wire::kSync.back()))
                continue;
            // A sync's bytes follow each other within a fraction of a millisecond; the next sync
            // comes some 100 ms later.
            if (port.Read(byte, 20) == 0)
                return;
        }
        FAIL() << "no quiet line after a sync in what the target sent";
    }

    static std::string Text(std::span<const std::uint8_t> bytes, std::int32_t count)
    {
        return std::string(bytes.begin(), bytes.begin() + std::max(count, 0));
    }

    CComPort port;
};

// The read waits for the sync's first byte, and has the rest of it, each byte as it was sent.
TEST_F(ComPortLineTest, AReadOnAQuietLineTakesTheWholeOfWhatItAsksFor)
{
    for (int sync = 0; sync < 3; ++sync) {
        std::array<std::uint8_t, wire::kSync.size()> buffer {};
        const std::int32_t got = port.Read(buffer, 1000);
        ASSERT_EQ(Text(buffer, got), wire::kSync) << "sync " << sync;
    }
}

// A read that asks for two syncs takes the first as it comes, waits the 100 ms for the second and
// has both, each byte once and in order: a piece of the read that ends with part of what it asks
// for does not end the read.
TEST_F(ComPortLineTest, AReadThatSpansTwoSyncsHasBothInOrder)
{
    std::array<std::uint8_t, 2 * wire::kSync.size()> buffer {};
    const std::int32_t got = port.Read(buffer, 1000);
    EXPECT_EQ(Text(buffer, got), std::string(wire::kSync) + std::string(wire::kSync));
}

// Two syncs, 100 ms apart, cannot fill a read of 24 bytes within 150 ms; a read whose deadline
// began anew with every piece would wait for a third.
TEST_F(ComPortLineTest, PiecesThatComeKeepTheReadsOneDeadline)
{
    std::array<std::uint8_t, 24> buffer {};
    const std::int32_t got = port.Read(buffer, 150);
    EXPECT_GE(got, static_cast<std::int32_t>(wire::kSync.size())) << "the read goes on after the first byte";
    EXPECT_LT(got, 24) << "the read ends at its one deadline";
    EXPECT_EQ(Text(buffer, got).substr(0, wire::kSync.size()), wire::kSync);
}

// Reads far shorter than the line needs for what they ask: each returns what came when its time is
// up, and together they hold every byte the target sent, in order, none twice.
TEST_F(ComPortLineTest, ReadsCutShortByTheirTimeLoseNoByte)
{
    std::string stream;
    const auto start = Clock::now();
    while (Clock::now() - start < std::chrono::milliseconds(450)) {
        std::array<std::uint8_t, wire::kReadBackReceiveBytes> buffer {};
        const std::int32_t got = port.Read(buffer, 15);
        ASSERT_GE(got, 0);
        stream += Text(buffer, got);
    }
    ASSERT_GE(stream.size(), 3 * wire::kSync.size()) << "a sync every 100 ms";
    for (std::size_t at = 0; at < stream.size(); at += wire::kSync.size())
        EXPECT_EQ(stream.substr(at, wire::kSync.size()), wire::kSync.substr(0, stream.size() - at)) << "at " << at;
}

} // namespace
