// The record scanner that cuts a checked HEX file into 16-byte records, one character per call.
#include "engine/HexRecordScanner.h"

#include "EngineTestSupport.h"

#include <functional>

namespace {

using namespace enginetest;

// Each test writes one HEX file into the scratch directory, loads it into the shared LoaderState
// and then drives ScanHexChar on it one call at a time. TearDown closes the file before the base
// fixture tears down, so no handle is held while that runs.
class HexRecordScannerTest : public ScratchDirTest {
protected:
    void TearDown() override
    {
        state.hexFile.Close();
        ScratchDirTest::TearDown();
    }

    // An ASSERT in this helper only returns from the helper, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE to stop the test. fileSize is kept so that ScanAll can bound its
    // loop.
    void OpenHex(std::string_view text)
    {
        ASSERT_NO_FATAL_FAILURE(WriteTextFile("in.hex", text));
        ASSERT_TRUE(state.hexFile.Load("in.hex"));
        fileSize = text.size();
    }

    // Holds the records in the order they were reported, and a copy of progressDone taken at each
    // one, so the two vectors stay index-aligned.
    struct Scanned {
        std::vector<Record> records;
        std::vector<float> progressAtRecord;
        bool endOfFile = false;
        int charactersConsumed = 0;
    };

    // Scans until the end of the file; a scanner that never reports it fails instead of looping.
    Scanned ScanAll()
    {
        Scanned scanned;
        // The loop runs at most fileSize + 2 times: one call per character, one for EndOfFile and
        // one spare. A 10-character file gets 12 calls at most, so a scanner that never reports
        // the end leaves endOfFile false instead of hanging.
        for (std::size_t call = 0; call <= fileSize + 1; ++call) {
            const ScanResult result = ScanHexChar(state);
            if (result == ScanResult::EndOfFile) {
                scanned.endOfFile = true;
                break;
            }
            // A read failure fails the test and also ends the loop, because further calls could
            // not consume anything.
            EXPECT_NE(result, ScanResult::ReadFailed);
            if (result == ScanResult::ReadFailed)
                break;
            // Every result other than EndOfFile counts as one consumed character, which the layout
            // test compares with the text length.
            ++scanned.charactersConsumed;
            if (result == ScanResult::RecordReady) {
                // The record is copied at the call that reports it, because state.recordData is
                // read only at this point and the next record goes into the same field.
                scanned.records.push_back(state.recordData);
                scanned.progressAtRecord.push_back(state.progressDone);
            }
        }
        return scanned;
    }

    LoaderState state;
    std::size_t fileSize = 0;
};

// name labels the instance and its failures; text builds the file contents from the records, so
// every layout is checked against the same five records.
struct LayoutCase {
    const char* name;
    std::function<std::string(const std::vector<Record>&)> text;
};

// Failures name the case instead of dumping its bytes.
void PrintTo(const LayoutCase& c, std::ostream* os)
{
    *os << c.name;
}

class ScannerLayoutTest : public HexRecordScannerTest, public ::testing::WithParamInterface<LayoutCase> { };

// Line ends and letter case are the file writer's choice; the records must come out the same.
TEST_P(ScannerLayoutTest, YieldsEveryDataRecordInOrderThenTheEnd)
{
    // Five records give the expected progress values 1 to 5, because progressDone counts completed
    // records.
    const auto records = VariedRecords(5);
    const std::string text = GetParam().text(records);
    ASSERT_NO_FATAL_FAILURE(OpenHex(text));

    const Scanned scanned = ScanAll();

    EXPECT_TRUE(scanned.endOfFile);
    EXPECT_EQ(scanned.charactersConsumed, static_cast<int>(text.size())) << "one character per call";
    EXPECT_EQ(scanned.records, records);
    EXPECT_EQ(scanned.progressAtRecord, (std::vector<float> { 1, 2, 3, 4, 5 }));
    // After the fifth record the EndOfFile call leaves progress at 5, matching the last value in
    // progressAtRecord.
    EXPECT_EQ(state.progressDone, 5.0f) << "the end of the file completes nothing";
}

// The generator uses each case name as the test name, so the names must stay letters, digits and
// underscores, as gtest requires for parameter names.
INSTANTIATE_TEST_SUITE_P(Layouts, ScannerLayoutTest,
    ::testing::Values(LayoutCase { "crlf", [](const auto& r) { return HexFileText(r, "\r\n"); } },
        LayoutCase { "lf", [](const auto& r) { return HexFileText(r, "\n"); } },
        LayoutCase { "lower_case_crlf", [](const auto& r) { return HexFileText(r, "\r\n", true); } },
        LayoutCase { "lower_case_lf", [](const auto& r) { return HexFileText(r, "\n", true); } },
        LayoutCase { "no_final_line_end", [](const auto& r) { return HexFileText(r, "\n", false, false); } },
        LayoutCase { "byte_order_mark_and_blank_lines_first",
            [](const auto& r) { return "\xEF\xBB\xBF\r\n\r\n" + HexFileText(r); } }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HexRecordScannerTest, EndOfFileStoresTheEndMarkAfterTheLastLine)
{
    ASSERT_NO_FATAL_FAILURE(OpenHex(HexFileText(VariedRecords(2))));
    ASSERT_TRUE(ScanAll().endOfFile);
    // The last ':' restarted the line; what follows it and the '$' are all that is kept.
    const std::string kept(state.lineBuffer.begin(), state.lineBuffer.begin() + state.lineLength);
    EXPECT_EQ(kept, "00000001FF\r\n$");
    // Two records plus the end record make three ':' characters, yet the count reads 2.
    EXPECT_EQ(state.colonCount, 2);
}

TEST_F(HexRecordScannerTest, EmptyFileEndsAtOnceWithTheMarkAtTheStart)
{
    ASSERT_NO_FATAL_FAILURE(OpenHex(""));
    // With no characters at all, the very first call reports the end, writes the '$' mark at index
    // 0 and leaves progress and colonCount untouched.
    EXPECT_EQ(ScanHexChar(state), ScanResult::EndOfFile);
    EXPECT_EQ(state.lineBuffer[0], '$');
    EXPECT_EQ(state.progressDone, 0.0f);
    EXPECT_EQ(state.colonCount, 0);
}

TEST_F(HexRecordScannerTest, FileOfOneRecordYieldsNone)
{
    // The only ':' is the first one, and the first one completes nothing.
    ASSERT_NO_FATAL_FAILURE(OpenHex(std::string(kEndOfFileRecord) + "\r\n"));
    // One ':' gives colonCount 1, no record and progress 0, in contrast with the count of 2 seen
    // once a second line starts.
    const Scanned scanned = ScanAll();
    EXPECT_TRUE(scanned.endOfFile);
    EXPECT_TRUE(scanned.records.empty());
    EXPECT_EQ(state.progressDone, 0.0f);
    EXPECT_EQ(state.colonCount, 1);
}

// Four data records and the end record hold five ':' characters, but the count stops at 2, which
// marks only first line against later line.
TEST_F(HexRecordScannerTest, ColonCountStaysAtTwo)
{
    ASSERT_NO_FATAL_FAILURE(OpenHex(HexFileText(VariedRecords(4))));
    ASSERT_EQ(ScanAll().records.size(), 4u);
    EXPECT_EQ(state.colonCount, 2);
}

TEST_F(HexRecordScannerTest, UnreadableFileIsAFailureNotACharacter)
{
    // A directory is no HEX file; nothing is held, and reading on fails.
    ASSERT_FALSE(state.hexFile.Load(scratch.Path()));
    // The failed Load leaves no file held, so the first scan reports ReadFailed rather than a
    // character or the end, and it stores nothing in the line buffer.
    EXPECT_EQ(ScanHexChar(state), ScanResult::ReadFailed);
    EXPECT_EQ(state.lineLength, 0);
}

struct DigitCase {
    const char* name;
    char ch;
    std::uint8_t value;
};

void PrintTo(const DigitCase& c, std::ostream* os)
{
    *os << c.name;
}

class HexDigitValueTest : public ::testing::TestWithParam<DigitCase> { };

TEST_P(HexDigitValueTest, GivesTheNibbleOrZero)
{
    // Both cases of a to f map to 10 to 15, and every other character maps to 0. That includes
    // bytes above 0x7F, which are negative where char is signed.
    EXPECT_EQ(HexDigitValue(GetParam().ch), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(Characters, HexDigitValueTest,
    ::testing::Values(DigitCase { "zero", '0', 0 }, DigitCase { "one", '1', 1 }, DigitCase { "nine", '9', 9 },
        DigitCase { "lower_a", 'a', 10 }, DigitCase { "upper_A", 'A', 10 }, DigitCase { "lower_f", 'f', 15 },
        DigitCase { "upper_F", 'F', 15 }, DigitCase { "upper_G", 'G', 0 }, DigitCase { "lower_z", 'z', 0 },
        DigitCase { "colon", ':', 0 }, DigitCase { "at_sign", '@', 0 },
        DigitCase { "byte_0x80", static_cast<char>(0x80), 0 }, DigitCase { "byte_0xC1", static_cast<char>(0xC1), 0 },
        DigitCase { "byte_0xFF", static_cast<char>(0xFF), 0 }),
    [](const auto& info) { return std::string(info.param.name); });

// Each pair of characters becomes one byte, with the first character as the high nibble. For
// example, "1G" gives 0x10 and "x3" gives 0x03. The 32 characters fill all 16 output bytes.
TEST(DecodeHexPairsTest, HighNibbleFirstAndNonDigitsAsZero)
{
    const std::string text = "1G"
                             "zz"
                             "00"
                             "0f"
                             "F0"
                             "aB"
                             "7e"
                             "ff"
                             "10"
                             "01"
                             "99"
                             "Cc"
                             "dE"
                             "3x"
                             "x3"
                             "80";
    std::array<char, 32> digits {};
    std::copy(text.begin(), text.end(), digits.begin());
    std::array<std::uint8_t, 16> bytes {};
    // Filling the output with 0x55 first means any byte that DecodeHexPairs did not write would
    // show up as 0x55 in the comparison.
    bytes.fill(0x55);
    DecodeHexPairs(digits, bytes);
    EXPECT_EQ(bytes,
        (std::array<std::uint8_t, 16> {
            0x10, 0x00, 0x00, 0x0F, 0xF0, 0xAB, 0x7E, 0xFF, 0x10, 0x01, 0x99, 0xCC, 0xDE, 0x30, 0x03, 0x80 }));
}

} // namespace
