// Reading the image back: the test plays the target on a pseudo-terminal and checks the read-back
// image the engine writes.
#include "engine/LoadStep.h"
#include "engine/ReadBackStep.h"
#include "engine/VerifyStep.h"
#include "engine/WorkingFiles.h"
#include "protocol/TargetLink.h"
#include "support/PtyPair.h"

#include "EngineTestSupport.h"
#include "support/WaitBound.h"

#include <chrono>

namespace {

using namespace enginetest;
using Bytes = std::vector<std::uint8_t>;

Bytes B(std::string_view text)
{
    return Bytes(text.begin(), text.end());
}

// Takes left by value and appends to it, so stream pieces can be chained with + without changing
// any operand.
Bytes operator+(Bytes left, const Bytes& right)
{
    left.insert(left.end(), right.begin(), right.end());
    return left;
}

// Gives the bytes 0, 1, 2 and so on. The cast wraps, so byte 256 would be 0 again.
Bytes Counting(std::size_t count)
{
    Bytes bytes(count);
    for (std::size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<std::uint8_t>(i);
    return bytes;
}

// The pseudo-terminal plays the target: the loader opens its slave side, the working files are
// opened, and the phase is set to ReadingBack before each test.
class ReadBackStepTest : public ScratchDirTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ScratchDirTest::SetUp());
        ASSERT_TRUE(pty.Ok());
        ASSERT_EQ(InitLoader(state, pty.SlavePath()), PortOutcome::Ok);
        state.link.waitHook = WaitsUntilBound(std::chrono::seconds(20));
        // Working files must be open before any step runs, since read-back writes into
        // readbackFile and verifying reads expectedFile.
        ASSERT_EQ(OpenWorkingFiles(state), 0);
        state.phase = Phase::ReadingBack;
    }

    void TearDown() override
    {
        state.expectedFile.Close();
        state.readbackFile.Close();
        state.link.port.Close();
        ScratchDirTest::TearDown();
    }

    // Sends as the target and waits until the loader's side of the line holds all of it, so that
    // the next receive takes it at once.
    void SendWhole(const Bytes& bytes)
    {
        ASSERT_TRUE(pty.SendWhole(bytes)) << "the bytes never reached the loader's side";
    }

    std::string ReadBackImage() { return FileText(state.readbackFile); }

    PtyPair pty;
    LoaderState state;
};

TEST_F(ReadBackStepTest, FirstCallRequestsTheImageOnceTheTargetIsReady)
{
    // The bytes before the ready byte 'R' are skipped. Only once 'R' is seen does the loader send
    // the four-byte request.
    ASSERT_NO_FATAL_FAILURE(SendWhole(B("x7R")));
    ReadBackStep(state);
    EXPECT_EQ(pty.Receive(4, 2000), B("XRDH"));
    EXPECT_EQ(state.readRequested, 1);
    EXPECT_EQ(state.linkFault, LinkStop::None);

    // The image text is lowercase hex of each byte between the markers, followed by the end
    // marker's own bytes. So 0x3C gives "3c", and CCDD adds "43434444".
    ASSERT_NO_FATAL_FAILURE(SendWhole(B("AABB") + Bytes { 0x3C } + B("CCDD")));
    ReadBackStep(state);
    EXPECT_TRUE(pty.Receive(1, 50).empty()) << "the image is requested only once";
    EXPECT_EQ(ReadBackImage(), "3c43434444");
}

TEST_F(ReadBackStepTest, CancelledRequestIsMadeAgainByTheNextCall)
{
    // A hook that always returns false ends the wait for the ready byte at once, so the step
    // reports Cancelled and records no request.
    state.link.waitHook = [] { return false; };
    ReadBackStep(state);
    EXPECT_EQ(state.linkFault, LinkStop::Cancelled);
    EXPECT_EQ(state.readRequested, 0);
    EXPECT_TRUE(pty.Receive(1, 50).empty()) << "nothing is requested before the ready byte";

    state.link.waitHook = WaitsUntilBound(std::chrono::seconds(20));
    ASSERT_NO_FATAL_FAILURE(SendWhole(B("R")));
    ReadBackStep(state);
    EXPECT_EQ(state.linkFault, LinkStop::None);
    EXPECT_EQ(pty.Receive(4, 2000), B("XRDH"));
    EXPECT_EQ(state.readRequested, 1);
}

struct StreamCase {
    const char* name;
    Bytes stream;
    Bytes written; // the bytes that must reach the image: after the start marker, through the end marker
    bool startSeen;
    bool endSeen;
};

// Failures name the case instead of dumping its bytes.
void PrintTo(const StreamCase& c, std::ostream* os)
{
    *os << c.name;
}

class ReadBackStreamTest : public ReadBackStepTest, public ::testing::WithParamInterface<StreamCase> { };

TEST_P(ReadBackStreamTest, WritesFromTheStartMarkerThroughTheEndMarker)
{
    const StreamCase& c = GetParam();
    // Setting readRequested skips the ready byte and the request, so the stream goes straight to
    // marker scanning.
    state.readRequested = 1;
    ASSERT_NO_FATAL_FAILURE(SendWhole(c.stream));

    ReadBackStep(state);

    const std::string image = ImageText(c.written);
    EXPECT_EQ(ReadBackImage(), image);
    // Progress while reading back counts characters written to the image, not bytes received.
    EXPECT_EQ(state.progressDone, static_cast<float>(image.size()));
    // readColumn is the place within a 16-byte line. For example, 16 data bytes plus the 4 marker
    // bytes give 20, which is column 4.
    EXPECT_EQ(state.readColumn, c.written.size() % 16);
    EXPECT_EQ(state.startSeen, c.startSeen ? 1 : 0);
    EXPECT_EQ(state.endSeen, c.endSeen ? 1 : 0);
    EXPECT_EQ(state.readTail, state.readHead) << "everything received is consumed";
    // readHead ends at the stream length because a single short stream never wraps the ring.
    EXPECT_EQ(state.readHead, static_cast<std::int32_t>(c.stream.size()));
}

INSTANTIATE_TEST_SUITE_P(Streams, ReadBackStreamTest,
    ::testing::Values(
        // 16 bytes give " 0 1 2 3 4 5 6 7 8 9 a b c d e f\n", and the end marker "43434444".
        StreamCase { "junk_then_one_line", B("\x01\xFE") + B("AABB") + Counting(16) + B("CCDD"),
            Counting(16) + B("CCDD"), true, true },
        StreamCase { "markers_only", B("AABBCCDD"), B("CCDD"), true, true },
        StreamCase { "parts_of_the_start_marker_are_junk",
            B("xBB") + Bytes { 0x01 } + B("ABB") + Bytes { 0x02 } + B("AAB") + Bytes { 0x03 } + B("AABB")
                + Bytes { 0x04 } + B("CCDD"),
            Bytes { 0x04 } + B("CCDD"), true, true },
        StreamCase {
            "start_after_a_third_A", B("AAABB") + Bytes { 0x07 } + B("CCDD"), Bytes { 0x07 } + B("CCDD"), true, true },
        StreamCase { "bytes_after_the_end_are_dropped", B("AABB") + Bytes { 0x01 } + B("CCDD") + B("XYZAABB\x02"),
            Bytes { 0x01 } + B("CCDD"), true, true },
        StreamCase { "near_misses_of_the_end_are_data", B("AABB") + B("CCDxCCCD") + B("CCDD"),
            B("CCDxCCCD") + B("CCDD"), true, true },
        StreamCase { "end_marker_before_the_start_is_ignored", B("ABABCCDDAAB"), Bytes {}, false, false },
        StreamCase { "no_end_yet", B("AABB") + Counting(20), Counting(20), true, false }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReadBackStepTest, MarkersSplitOverReceivesAreFound)
{
    state.readRequested = 1;
    ASSERT_NO_FATAL_FAILURE(SendWhole(B("xxAA")));
    ReadBackStep(state);
    EXPECT_EQ(state.startSeen, 0);

    ASSERT_NO_FATAL_FAILURE(SendWhole(B("BB") + Bytes { 0x0A } + B("CC")));
    ReadBackStep(state);
    EXPECT_EQ(state.startSeen, 1);
    EXPECT_EQ(state.endSeen, 0);

    ASSERT_NO_FATAL_FAILURE(SendWhole(B("DD") + B("zz")));
    ReadBackStep(state);
    EXPECT_EQ(state.endSeen, 1);
    // The 0x0A byte is written space-padded as " a", followed by "43434444" for the end marker
    // that arrived in two pieces.
    EXPECT_EQ(ReadBackImage(), " a43434444");
}

TEST_F(ReadBackStepTest, RingWrapsAndKeepsTheOrder)
{
    state.readRequested = 1;
    // No two neighbours alike, so the data never spells the end marker.
    Bytes data(292);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>(i * 7);
    const Bytes stream = B("AABB") + data + B("CCDD");
    // That is 4 start-marker bytes, 292 data bytes and 4 end-marker bytes.
    ASSERT_EQ(stream.size(), 300u);

    // After 100, 200 and 300 bytes the expected head is 100, then 0, then 100, so the ring wraps
    // after 200 bytes. Tail must match head each time, meaning every byte was consumed in the same
    // call.
    const std::int32_t headAfter[] = { 100, 0, 100 };
    for (std::size_t part = 0; part < 3; ++part) {
        ASSERT_NO_FATAL_FAILURE(SendWhole(Bytes(stream.begin() + static_cast<std::ptrdiff_t>(part * 100),
            stream.begin() + static_cast<std::ptrdiff_t>(part * 100 + 100))));
        ReadBackStep(state);
        EXPECT_EQ(state.readHead, headAfter[part]) << "receive " << part + 1;
        EXPECT_EQ(state.readTail, headAfter[part]) << "receive " << part + 1;
    }
    EXPECT_EQ(state.endSeen, 1);
    EXPECT_EQ(ReadBackImage(), ImageText(data + B("CCDD")));
}

TEST_F(ReadBackStepTest, VerifyingBeginsWithTheCallAfterTheEndMarker)
{
    Record record = VariedRecords(1)[0];
    ASSERT_TRUE(state.expectedFile.Write(ImageText(Bytes(record.begin(), record.end()))));
    // One 16-byte record is 33 characters of image text: 32 hex digits and the newline.
    state.expectedLength = 33;
    state.readRequested = 1;
    ASSERT_NO_FATAL_FAILURE(SendWhole(B("AABB") + Bytes(record.begin(), record.end()) + B("CCDD")));

    // This one call reads the whole stream, sees the end marker and switches to Verifying. The
    // switch resets progress to 0 of the expected 33.
    IdleStep(state);
    EXPECT_EQ(state.activityText, "Reading");
    EXPECT_EQ(state.phase, Phase::Verifying);
    EXPECT_EQ(state.progressDone, 0.0f);
    EXPECT_EQ(state.progressTotal, 33.0f);
    EXPECT_EQ(state.verifyCount, 0) << "nothing is compared in the call that finished reading";
    EXPECT_EQ(state.verifyRewound, 0);

    // The next call is the first to compare, so one character has been checked and progress reads
    // 1.
    IdleStep(state);
    EXPECT_EQ(state.activityText, "Verifying");
    EXPECT_EQ(state.verifyCount, 1);
    EXPECT_EQ(state.progressDone, 1.0f);
}

TEST_F(ReadBackStepTest, ReadingGoesOnUntilBothMarkersCame)
{
    state.expectedLength = 33;
    state.readRequested = 1;
    // Only the start marker and one full line arrive, so 33 characters are written but reading
    // goes on without the end marker.
    ASSERT_NO_FATAL_FAILURE(SendWhole(B("AABB") + Counting(16)));
    IdleStep(state);
    EXPECT_EQ(state.activityText, "Reading");
    EXPECT_EQ(state.phase, Phase::ReadingBack);
    EXPECT_EQ(state.progressDone, 33.0f);
}

// Image data may hold the end marker's bytes; the loader knows how long the image is.
struct MarkerCase {
    const char* name;
    Bytes stream; // what the target sends after its ready byte and the request
    std::int32_t dataLength; // read-back characters taken for image data
    bool allRight;
};

void PrintTo(const MarkerCase& c, std::ostream* os)
{
    *os << c.name;
}

// Two records whose data spell the end marker at bytes 10 to 13 and again at 28 to 31.
Bytes MarkerImage()
{
    // The marker is copied into data bytes 10 to 13 and 28 to 31, so the image's last four bytes
    // spell it.
    Bytes image = Counting(32);
    std::copy(wire::kReadBackEnd.begin(), wire::kReadBackEnd.end(), image.begin() + 10);
    std::copy(wire::kReadBackEnd.begin(), wire::kReadBackEnd.end(), image.begin() + 28);
    return image;
}

Bytes MarkerImageLackingItsLastFour()
{
    // Dropping the last four bytes removes the second copy of the marker, leaving 28 data bytes.
    Bytes image = MarkerImage();
    image.resize(image.size() - 4);
    return image;
}

class ReadBackMarkerTest : public ReadBackStepTest, public ::testing::WithParamInterface<MarkerCase> { };

TEST_P(ReadBackMarkerTest, EndMarkerEndsTheImageOnlyWhereItEnds)
{
    const Bytes image = MarkerImage();
    ASSERT_TRUE(state.expectedFile.Write(ImageText(image)));
    // Two full 16-byte lines make 66 characters of expected image text.
    state.expectedLength = 66;
    state.readRequested = 1;
    ASSERT_NO_FATAL_FAILURE(SendWhole(GetParam().stream));

    // Steps are capped at 400 calls, so a run that never finishes verifying fails the ASSERT below
    // rather than spinning.
    for (int call = 0; call < 400 && state.verifyDone == 0; ++call)
        IdleStep(state);

    ASSERT_EQ(state.verifyDone, 1);
    // The data length counts image characters before the final end marker. 32 bytes give 66
    // characters. 28 bytes give 33 + 24 = 57. 48 bytes give three lines of 33, which is 99.
    EXPECT_EQ(state.readbackDataLength, GetParam().dataLength);
    std::string text;
    GetVerifyText(state, text);
    if (GetParam().allRight)
        EXPECT_EQ(text, "All right");
    else
        EXPECT_NE(text, "All right");
}

INSTANTIATE_TEST_SUITE_P(Streams, ReadBackMarkerTest,
    ::testing::Values(MarkerCase { "whole_image_then_the_marker", B("AABB") + MarkerImage() + B("CCDDR"), 66, true },
        // The target's image lacks its last four bytes, which spelled the marker: the silence after
        // the marker decides, and the missing bytes count.
        MarkerCase {
            "image_short_by_the_marker_bytes", B("AABB") + MarkerImageLackingItsLastFour() + B("CCDDR"), 57, false },
        MarkerCase { "more_data_than_the_image", B("AABB") + MarkerImage() + Counting(16) + B("CCDD"), 99, false }),
    [](const auto& info) { return TestName(info.param.name); });

} // namespace
