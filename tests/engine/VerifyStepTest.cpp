// Comparing the read-back image with the expected one, the texts shown for it, and the progress
// figures.
#include "engine/LoadStep.h"
#include "engine/VerifyStep.h"
#include "engine/WorkingFiles.h"

#include "EngineTestSupport.h"

namespace {

using namespace enginetest;

// Two records' expected image. The pre-pass tests below show a record as a line of 33 characters,
// so this text is 66 characters long and ends in a line end.
const std::string kExpected = ImageText(Flatten(VariedRecords(2)));

// Returns the text with one character swapped, so the result always differs at that position: an
// 'e' becomes 'd' and anything else becomes 'e'. Applying it at two positions gives two differing
// characters.
std::string Changed(std::string text, std::size_t at)
{
    text[at] = text[at] == 'e' ? 'd' : 'e';
    return text;
}

struct VerifyCase {
    const char* name;
    std::string readBack;
    std::string verdict;
};

// Failures name the case instead of dumping its bytes.
void PrintTo(const VerifyCase& c, std::ostream* os)
{
    *os << c.name;
}

class VerifyStepTest : public ScratchDirTest {
protected:
    // Closes whatever a case left open, for instance when a failed assertion stopped it before the
    // verify step closed both files. Then it runs the scratch folder's own teardown.
    void TearDown() override
    {
        state.expectedFile.Close();
        state.readbackFile.Close();
        ScratchDirTest::TearDown();
    }

    // Leaves the loader in the Verifying phase with both images written and expectedLength set to
    // the expected image's size. Its assertions end only this helper, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE.
    void PrepareImages(const std::string& expected, const std::string& readBack)
    {
        ASSERT_EQ(OpenWorkingFiles(state), 0);
        ASSERT_TRUE(state.expectedFile.Write(expected));
        ASSERT_TRUE(state.readbackFile.Write(readBack));
        state.expectedLength = static_cast<std::int32_t>(expected.size());
        SetPhase(state, Phase::Verifying);
    }

    // Runs the steps until verification is done; a step that never finishes fails instead.
    void VerifyToTheEnd()
    {
        // expectedLength + 2 calls bound the loop, so a step that never sets verifyDone ends in
        // the assertion below instead of looping forever.
        for (int call = 0; call < state.expectedLength + 2 && state.verifyDone == 0; ++call)
            VerifyStep(state);
        ASSERT_EQ(state.verifyDone, 1);
    }

    std::string Text() const
    {
        // The preset text shows whether GetVerifyText wrote anything. In a phase it has no text
        // for, it leaves the string as it was.
        std::string text = "untouched";
        GetVerifyText(state, text);
        return text;
    }

    LoaderState state;
};

class VerifyOutcomeTest : public VerifyStepTest, public ::testing::WithParamInterface<VerifyCase> { };

TEST_P(VerifyOutcomeTest, CountsEveryDifferingOrMissingCharacter)
{
    ASSERT_NO_FATAL_FAILURE(PrepareImages(kExpected, GetParam().readBack));
    // One step does not finish the comparison: the text still reads "Verifying now" afterwards.
    VerifyStep(state);
    EXPECT_EQ(Text(), "Verifying now");

    ASSERT_NO_FATAL_FAILURE(VerifyToTheEnd());

    EXPECT_EQ(Text(), GetParam().verdict);
    // Missing characters are counted too. With nothing read back, verifyCount still reaches
    // expectedLength and the verdict is "66errors".
    EXPECT_EQ(state.verifyCount, state.expectedLength);
    EXPECT_EQ(state.progressDone, static_cast<float>(kExpected.size()));
    EXPECT_FALSE(state.expectedFile.IsOpen());
    EXPECT_FALSE(state.readbackFile.IsOpen());
    EXPECT_TRUE(scratch.Entries().empty()) << "both working files are deleted";
}

// The verdict is the count followed directly by "errors", with no space. kExpected.size() - 2 is
// the last hex digit because the last character is the line end. Positions 33 and 34 are the two
// characters of the second line's first byte, and each is counted once.
INSTANTIATE_TEST_SUITE_P(Images, VerifyOutcomeTest,
    ::testing::Values(VerifyCase { "identical", kExpected, "All right" },
        VerifyCase { "first_character_differs", Changed(kExpected, 0), "1errors" },
        // The last byte's digits and the line end are compared like all others.
        VerifyCase { "last_digit_of_the_last_byte_differs", Changed(kExpected, kExpected.size() - 2), "1errors" },
        VerifyCase { "final_line_end_missing", kExpected.substr(0, kExpected.size() - 1), "1errors" },
        VerifyCase { "one_byte_changed_in_both_digits", Changed(Changed(kExpected, 33), 34), "2errors" },
        VerifyCase { "three_characters_short", kExpected.substr(0, kExpected.size() - 3), "3errors" },
        VerifyCase { "nothing_read_back", "", std::to_string(kExpected.size()) + "errors" },
        // The end marker's text follows the image in the read-back; it is not compared.
        VerifyCase { "end_marker_after_the_image", kExpected + "43434444", "All right" }),
    [](const auto& info) { return std::string(info.param.name); });

// No working files were opened here. The step still ends verification at once with its own text,
// even though expectedLength claims 330 characters.
TEST_F(VerifyStepTest, WithoutWorkingFilesThereIsNoVerdict)
{
    state.expectedLength = 330;
    SetPhase(state, Phase::Verifying);
    VerifyStep(state);
    EXPECT_EQ(state.verifyDone, 1);
    EXPECT_EQ(Text(), "No image to verify");
}

TEST_F(VerifyStepTest, StepsAfterTheEndChangeNothing)
{
    // Once verifyDone is set, further steps leave the mismatch count and the verdict as they are.
    ASSERT_NO_FATAL_FAILURE(PrepareImages(kExpected, Changed(kExpected, 5)));
    ASSERT_NO_FATAL_FAILURE(VerifyToTheEnd());
    VerifyStep(state);
    VerifyStep(state);
    EXPECT_EQ(state.mismatchCount, 1);
    EXPECT_EQ(Text(), "1errors");
}

struct TextCase {
    const char* name;
    Phase phase;
    std::uint8_t verifyDone;
    std::int32_t mismatches;
    std::string text;
};

void PrintTo(const TextCase& c, std::ostream* os)
{
    *os << c.name;
}

class VerifyTextTest : public ::testing::TestWithParam<TextCase> { };

TEST_P(VerifyTextTest, FollowsPhaseAndOutcome)
{
    LoaderState state;
    state.phase = GetParam().phase;
    state.verifyDone = GetParam().verifyDone;
    state.mismatchCount = GetParam().mismatches;
    std::string text = "untouched";
    GetVerifyText(state, text);
    EXPECT_EQ(text, GetParam().text);
}

// Mismatches are shown only once verifyDone is set. While it is 0, the Verifying text ignores
// them, and the Loading phase gets no text at all.
INSTANTIATE_TEST_SUITE_P(States, VerifyTextTest,
    ::testing::Values(TextCase { "reading", Phase::ReadingBack, 0, 0, "Reading now" },
        TextCase { "verifying", Phase::Verifying, 0, 2, "Verifying now" },
        TextCase { "no_errors", Phase::Verifying, 1, 0, "All right" },
        TextCase { "one_error", Phase::Verifying, 1, 1, "1errors" },
        TextCase { "three_errors", Phase::Verifying, 1, 3, "3errors" },
        TextCase { "loading", Phase::Loading, 1, 0, "untouched" }),
    [](const auto& info) { return std::string(info.param.name); });

struct PercentCase {
    const char* name;
    float done;
    float total;
    std::int32_t percent;
};

void PrintTo(const PercentCase& c, std::ostream* os)
{
    *os << c.name;
}

class ProgressPercentTest : public ::testing::TestWithParam<PercentCase> { };

// ProgressPercent gives done's share of total as a whole percent, truncated: 2 of 3 gives 66, not
// 67.
TEST_P(ProgressPercentTest, TruncatesTheShare)
{
    EXPECT_EQ(ProgressPercent(GetParam().done, GetParam().total), GetParam().percent);
}

// The result is not capped at 100. 333 of 330 truncates 100.9 to 100, while 400 of 330 gives 121.
// A total of 0 gives 0 instead of dividing by zero.
INSTANTIATE_TEST_SUITE_P(Shares, ProgressPercentTest,
    ::testing::Values(PercentCase { "one_third", 1, 3, 33 }, PercentCase { "two_thirds", 2, 3, 66 },
        // Dividing first would give 28 (in double) and 52 (in float).
        PercentCase { "multiplied_first", 29, 100, 29 }, PercentCase { "multiplied_first_in_double", 53, 100, 53 },
        PercentCase { "nothing_done", 0, 1, 0 }, PercentCase { "all_done", 330, 330, 100 },
        PercentCase { "slightly_over", 333, 330, 100 }, PercentCase { "end_marker_beyond_the_image", 400, 330, 121 },
        PercentCase { "no_total", 5, 0, 0 }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
