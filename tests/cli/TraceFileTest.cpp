// The trace file of dk4xx-load: a trace that cannot be written is reported, never lost silently.
#include "cli/TraceFile.h"

#include "support/FileSizeLimit.h"
#include "support/FileText.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <vector>

namespace {

// Sends `transfers` frames of 24 bytes each, even-numbered ones as Sent and odd-numbered ones as
// Received, through one sink taken from the open trace; 200 transfers make 200 lines.
void Trace(TraceFile& trace, int transfers)
{
    const PortTrace sink = trace.Sink();
    const std::vector<std::uint8_t> frame(24, 0x5A);
    for (int i = 0; i < transfers; ++i)
        sink(i % 2 == 0 ? TraceDirection::Sent : TraceDirection::Received, frame);
}

TEST(TraceFileTest, EveryTransferIsALineOfHex)
{
    TempDir dir;
    const std::string path = dir.Path() + "/trace.txt";
    TraceFile trace;
    ASSERT_TRUE(trace.Open(path));
    const PortTrace sink = trace.Sink();
    const std::vector<std::uint8_t> sent { 0x37, 0x33, 0x00 };
    sink(TraceDirection::Sent, sent);
    sink(TraceDirection::Received, std::vector<std::uint8_t> { 'R' });
    EXPECT_TRUE(trace.Complete());
    EXPECT_TRUE(trace.Close());

    const std::string text = ReadWholeFile(path);
    // Sent lines carry " PC>" and Received lines " <TG", then each byte as two hex digits split by
    // spaces; the single 'R' is 0x52.
    EXPECT_NE(text.find(" PC> 37 33 00\n"), std::string::npos) << text;
    EXPECT_NE(text.find(" <TG 52\n"), std::string::npos) << text;
}

TEST(TraceFileTest, FileThatTakesNothingIsRefusedAtOnce)
{
    TraceFile trace;
    // /dev/full opens but refuses every write with ENOSPC, so Open fails at once and keeps the
    // errno; Close after that failed Open also answers false.
    EXPECT_FALSE(trace.Open("/dev/full"));
    EXPECT_EQ(trace.LastErrno(), ENOSPC);
    EXPECT_FALSE(trace.Close());
}

TEST(TraceFileTest, DiskThatFillsDuringTheLoadIsReportedAtTheEnd)
{
    TempDir dir;
    TraceFile trace;
    ASSERT_TRUE(trace.Open(dir.Path() + "/trace.txt"));
    {
        FileSizeLimit limit(2000);
        ASSERT_TRUE(limit.Ok());
        // 200 lines of 24 bytes, each byte taking three characters, come to well over the
        // 2000-byte cap, so both Complete and Close report the loss.
        Trace(trace, 200);
        EXPECT_FALSE(trace.Complete());
        EXPECT_FALSE(trace.Close());
    }
    // The errno of the failed write is still there after the cap is lifted.
    EXPECT_EQ(trace.LastErrno(), EFBIG);
}

TEST(TraceFileTest, LastLinesStillInTheBufferAreCheckedByClose)
{
    TempDir dir;
    TraceFile trace;
    ASSERT_TRUE(trace.Open(dir.Path() + "/trace.txt"));
    FileSizeLimit limit(100);
    ASSERT_TRUE(limit.Ok());
    // Two lines of more than 72 characters each stay in the buffer until Close writes them out and
    // hits the 100-byte cap.
    Trace(trace, 2);
    EXPECT_FALSE(trace.Close()) << "two lines fit the buffer but not the disk";
}

} // namespace
