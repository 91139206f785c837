// Each injected fault, seen from the loader's end of the line.

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "SimSession.h"

namespace simtest {
namespace {

using Clock = std::chrono::steady_clock;

// One sync's bytes, used both to compare and to size reads.
const Bytes kSync(wire::kSync);

// What one step of the session is expected to bring back: literal bytes, and runs of bytes
// whose values are random except that they never equal `never`.
struct Piece {
    Bytes literal;
    // Length of the random run that follows the literal.
    std::size_t anyCount = 0;
    // The byte the random run must not contain; for a plain literal the run is empty and this is
    // unused.
    char never = 0;
};
using Reply = std::vector<Piece>;

Piece Lit(const Bytes& bytes)
{
    return { bytes, 0, 0 };
}
Piece Any(std::size_t count, char never)
{
    return { "", count, never };
}

// Total bytes a reply should bring, literals and random runs together; a reply with no pieces has
// length 0, which is how a silent step is written.
std::size_t Length(const Reply& reply)
{
    std::size_t length = 0;
    for (const Piece& piece : reply)
        length += piece.literal.size() + piece.anyCount;
    return length;
}

::testing::AssertionResult Matches(const Bytes& got, const Reply& reply)
{
    // Sizes are compared first, so every compare and substr below stays inside got: the pieces add
    // up to exactly its length.
    if (got.size() != Length(reply)) {
        return ::testing::AssertionFailure()
            << "got " << got.size() << " bytes \"" << got << "\", expected " << Length(reply);
    }
    std::size_t at = 0;
    for (const Piece& piece : reply) {
        if (got.compare(at, piece.literal.size(), piece.literal) != 0) {
            return ::testing::AssertionFailure()
                << "at " << at << " expected \"" << piece.literal << "\" in \"" << got << "\"";
        }
        at += piece.literal.size();
        const Bytes run = got.substr(at, piece.anyCount);
        // Searching an empty run always gives npos, so literal-only pieces pass whatever never
        // holds.
        if (run.find(piece.never) != Bytes::npos) {
            return ::testing::AssertionFailure() << "'" << piece.never << "' among the random bytes \"" << run << "\"";
        }
        at += piece.anyCount;
    }
    return ::testing::AssertionSuccess();
}

Bytes Corrupted(Bytes bytes, std::size_t at, std::uint8_t mask)
{
    // XOR flips the bits of mask in one byte of the copy; with 0xFF every bit flips, so that byte
    // always differs from the healthy one.
    bytes[at] = static_cast<char>(static_cast<std::uint8_t>(bytes[at]) ^ mask);
    return bytes;
}

// The session every fault case runs: erase, four frames (the third resends record 2), end of
// load, read-back.
enum Step : std::size_t { kErase, kFrame1, kFrame2, kFrame2Again, kFrame3, kEndOfLoad, kReadBack, kSteps };

// Each record starts its count at another value, so the frames' contents differ from one another.
const Record kData1 = Counting(0x00);
const Record kData2 = Counting(0x20);
const Record kData2Again = Counting(0x50);
const Record kData3 = Counting(0xE8);

// Listed in Step order; record 2 is sent twice, with different contents.
const std::array<Bytes, kSteps> kInputs { Text(wire::kEraseCommand), Frame(1.0f, kData1), Frame(2.0f, kData2),
    Frame(2.0f, kData2Again), Frame(3.0f, kData3), Text(wire::kEndOfLoadWord), Text(wire::kReadRequest) };

// The image holds the resent record 2: the later frame for number 2 replaces the earlier one, and
// the records read back in the order 1, 2, 3.
const Bytes kImage = Of(kData1) + Of(kData2Again) + Of(kData3);

using Script = std::array<Reply, kSteps>;

// Erase reply then 'R'; each frame and the end-of-load word echoed then 'R'; the read-back is
// start marker, image and end marker with no 'R' after it.
Script HealthyReplies()
{
    Script script;
    script[kErase] = { Lit(Text(wire::kEraseReply) + "R") };
    for (const Step step : { kFrame1, kFrame2, kFrame2Again, kFrame3 })
        script[step] = { Lit(kInputs[step] + "R") };
    script[kEndOfLoad] = { Lit(Text(wire::kEndOfLoadWord) + "R") };
    script[kReadBack] = { Lit(Text(wire::kReadBackStart) + kImage + Text(wire::kReadBackEnd)) };
    return script;
}

struct FaultCase {
    const char* name;
    std::function<void(sim::SimFaults&)> inject;
    std::function<void(Script&)> expect; // edits the healthy replies
    // Frames the target reports having received; the default 4 includes the resend.
    int framesCounted = 4;
};

void PrintTo(const FaultCase& c, std::ostream* out)
{
    *out << c.name;
}

// Clears every reply from step on: each cleared step reads zero bytes, and the Collect after the
// loop catches anything the target still sends.
void SilentFrom(Script& script, std::size_t step)
{
    for (; step < kSteps; ++step)
        script[step].clear();
}

const std::vector<FaultCase> kFaultCases {
    { "None", [](sim::SimFaults&) {}, [](Script&) {} },
    { "ChunkedDeliveryGivesTheSameBytes", [](sim::SimFaults& f) { f.chunked = true; }, [](Script&) {} },
    { "CorruptEchoOfSecondFrame",
        [](sim::SimFaults& f) {
            f.corruptEchoFrame = 2;
            f.corruptEchoOffset = 10;
        },
        [](Script& s) { s[kFrame2] = { Lit(Corrupted(kInputs[kFrame2], 10, 0xFF) + "R") }; } },
    { "CorruptEchoCountsTheResend",
        [](sim::SimFaults& f) {
            // Frames are counted as they arrive on the line, not by record number: the third frame
            // is record 2's resend, so kFrame2Again is the one corrupted, not kFrame3.
            f.corruptEchoFrame = 3;
            f.corruptEchoOffset = 4;
        },
        [](Script& s) { s[kFrame2Again] = { Lit(Corrupted(kInputs[kFrame2Again], 4, 0xFF) + "R") }; } },
    { "CorruptEchoLastByteWhileChunked",
        [](sim::SimFaults& f) {
            f.corruptEchoFrame = 1;
            // Offset 23 is the frame's last byte, and it is corrupted even when the echo goes out
            // in pieces.
            f.corruptEchoOffset = 23;
            f.chunked = true;
        },
        [](Script& s) { s[kFrame1] = { Lit(Corrupted(kInputs[kFrame1], 23, 0xFF) + "R") }; } },
    { "ShortEchoOfFourthFrame",
        [](sim::SimFaults& f) {
            f.shortEchoFrame = 4;
            f.shortEchoBytes = 12;
            // Only the first 12 bytes of the fourth frame come back, then 'R'.
            f.shortEchoReadyDelayMs = 50;
        },
        [](Script& s) { s[kFrame3] = { Lit(kInputs[kFrame3].substr(0, 12) + "R") }; } },
    { "WrongEraseReply", [](sim::SimFaults& f) { f.wrongEraseReply = true; },
        [](Script& s) { s[kErase] = { Lit("$*#ERRR") }; } },
    { "NoEraseReplyAndSilentAfter", [](sim::SimFaults& f) { f.noEraseReply = true; },
        [](Script& s) { SilentFrom(s, kErase); }, 0 },
    { "StrayBytesBeforeEraseReply", [](sim::SimFaults& f) { f.strayBytesBeforeEraseReply = 9; },
        [](Script& s) { s[kErase].insert(s[kErase].begin(), Any(9, '$')); } },
    { "StopAfterSecondFrame", [](sim::SimFaults& f) { f.stopAfterFrames = 2; },
        [](Script& s) { SilentFrom(s, kFrame2); }, 2 },
    { "StopAfterFirstFrame", [](sim::SimFaults& f) { f.stopAfterFrames = 1; },
        [](Script& s) { SilentFrom(s, kFrame1); }, 1 },
    { "CorruptReadBackByte", [](sim::SimFaults& f) { f.corruptReadBackOffset = 17; },
        [](Script& s) {
            // Byte 17 of the image is XORed with 0x11, inside the unchanged markers.
            s[kReadBack]
                = { Lit(Text(wire::kReadBackStart) + Corrupted(kImage, 17, 0x11) + Text(wire::kReadBackEnd)) };
        } },
    { "DropFirstReadBackByte", [](sim::SimFaults& f) { f.dropReadBackOffset = 0; },
        [](Script& s) {
            // Offset 0 drops the image's first byte.
            s[kReadBack] = { Lit(Text(wire::kReadBackStart) + kImage.substr(1) + Text(wire::kReadBackEnd)) };
        } },
    { "DropLastReadBackByte", [](sim::SimFaults& f) { f.dropReadBackOffset = 47; },
        [](Script& s) {
            // Offset 47 drops the byte at index 47, leaving the first 47 bytes of the image.
            s[kReadBack] = { Lit(Text(wire::kReadBackStart) + kImage.substr(0, 47) + Text(wire::kReadBackEnd)) };
        } },
    { "ReadBackPreamble", [](sim::SimFaults& f) { f.readBackPreambleBytes = 6; },
        [](Script& s) { s[kReadBack].insert(s[kReadBack].begin(), Any(6, 'A')); } },
};

class SimFaultTest : public SimSessionTest, public ::testing::WithParamInterface<FaultCase> { };

TEST_P(SimFaultTest, LineShowsTheFault)
{
    sim::SimOptions options = FastOptions();
    // Faults go into the options before Start, which hands the options to the target.
    GetParam().inject(options.faults);
    ASSERT_TRUE(Start(options));
    ASSERT_TRUE(Handshake(*line_));

    Script expected = HealthyReplies();
    GetParam().expect(expected);
    // Each step reads exactly as many bytes as its expected reply holds, so every byte is matched
    // against the step that caused it.
    for (std::size_t step = 0; step < kSteps; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        ASSERT_TRUE(line_->Write(kInputs[step]));
        EXPECT_TRUE(Matches(line_->Read(Length(expected[step])), expected[step]));
    }
    // Nothing beyond what was expected, also not late: the erase delay is far shorter.
    EXPECT_EQ(line_->Collect(150), "");
    const int frames = GetParam().framesCounted;
    // WaitFor gives the report until the reply timeout to reach the expected count; the check
    // after it shows the actual value if it never does.
    EXPECT_TRUE(target_->WaitFor([&](const sim::SimReport& r) { return r.framesReceived == frames; }, kReplyTimeoutMs));
    EXPECT_EQ(target_->Report().framesReceived, frames);
}

INSTANTIATE_TEST_SUITE_P(Faults, SimFaultTest, ::testing::ValuesIn(kFaultCases),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Faults of the handshake

class SimHandshakeFaultTest : public SimSessionTest { };

TEST_F(SimHandshakeFaultTest, NoiseComesOnceBeforeTheFirstSyncAndFollowsTheSeed)
{
    sim::SimOptions options = FastOptions();
    options.faults.noiseBytesBeforeSync = 7;
    ASSERT_TRUE(Start(options));
    // Seven noise bytes come before anything else; after them come two whole syncs, so the noise
    // comes only once.
    const Bytes head = line_->Read(7 + 2 * kSync.size());
    ASSERT_EQ(head.size(), 7 + 2 * kSync.size());
    EXPECT_EQ(head.substr(7), kSync + kSync);
    ASSERT_TRUE(Handshake(*line_));

    // The same seed gives the same noise, another seed other noise.
    auto noiseOf = [&](std::uint32_t seed) {
        sim::SimOptions other = options;
        other.seed = seed;
        sim::SimTarget target(other);
        if (!target.Start())
            return Bytes("start failed");
        SlaveLine line(target.LoaderPath());
        return line.Read(7);
    };
    EXPECT_EQ(noiseOf(options.seed), head.substr(0, 7));
    // A different seed is expected to give different noise.
    EXPECT_NE(noiseOf(options.seed + 1), head.substr(0, 7));
}

TEST_F(SimHandshakeFaultTest, LateReadyThenSyncAgainUntilAcknowledgedAnew)
{
    sim::SimOptions options = FastOptions();
    options.faults.lateReadyCount = 1;
    options.faults.lateReadyMs = 150;
    ASSERT_TRUE(Start(options));

    ASSERT_TRUE(line_->ReadThrough(kSync).ends_with(kSync));
    const auto acknowledged = Clock::now();
    // The erase sent right behind is lost with the late target's restart.
    ASSERT_TRUE(line_->Write(Text(wire::kAcknowledgement) + Text(wire::kEraseCommand)));
    const Bytes late = line_->ReadThrough("R");
    ASSERT_TRUE(late.ends_with("R")) << late;
    // The ready byte comes no sooner than lateReadyMs after the acknowledgement.
    EXPECT_GE(Clock::now() - acknowledged, std::chrono::milliseconds(options.faults.lateReadyMs));
    // find_first_not_of treats its argument as a set of characters: all bytes up to the ready byte
    // must be sync characters or 'R'.
    EXPECT_EQ(late.find_first_not_of(kSync + "R"), Bytes::npos) << late;

    // Restarted: syncing again, and the second acknowledgement is answered at once.
    EXPECT_EQ(line_->Read(2 * kSync.size()), kSync + kSync);
    ASSERT_TRUE(Handshake(*line_));
    // Three sync intervals of silence show the target stopped syncing once acknowledged again.
    EXPECT_EQ(line_->Collect(3 * options.syncIntervalMs), "");
    ASSERT_TRUE(line_->Write(wire::kEraseCommand));
    EXPECT_EQ(line_->Read(7), Text(wire::kEraseReply) + "R");

    const sim::SimReport report = target_->Report();
    EXPECT_EQ(report.acknowledgements, 2);
    EXPECT_EQ(report.readyBytesSent, 3);
    EXPECT_EQ(report.eraseCommands, 1);
}

TEST_F(SimHandshakeFaultTest, RestartOnEraseSyncsAgainUntilAcknowledgedAnew)
{
    sim::SimOptions options = FastOptions();
    options.faults.restartOnEraseCount = 1;
    ASSERT_TRUE(Start(options));
    ASSERT_TRUE(Handshake(*line_));

    // No erase reply: the target starts over, and a frame sent right behind the erase is lost.
    ASSERT_TRUE(line_->Write(Text(wire::kEraseCommand) + Frame(1.0f, kData1)));
    EXPECT_EQ(line_->Read(2 * kSync.size()), kSync + kSync);
    ASSERT_TRUE(Handshake(*line_));
    ASSERT_TRUE(line_->Write(wire::kEraseCommand));
    EXPECT_EQ(line_->Read(7), Text(wire::kEraseReply) + "R") << "only the first erase restarts it";

    const sim::SimReport report = target_->Report();
    EXPECT_EQ(report.acknowledgements, 2);
    EXPECT_EQ(report.eraseCommands, 2);
    EXPECT_EQ(report.framesReceived, 0);
}

} // namespace
} // namespace simtest
