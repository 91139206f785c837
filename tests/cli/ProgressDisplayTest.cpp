// The progress of a single load: the line that tells how far a step is, redrawn in place on a
// terminal and a plain line at every quarter otherwise.
#include "cli/ProgressDisplay.h"
#include "cli/ProgressLine.h"
#include "MemoryStream.h"

#include "engine/EngineTestSupport.h"
#include "engine/Session.h"
#include "sim/SimTarget.h"
#include "support/SimFixture.h"
#include "support/WaitBound.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace {

// What one progress line says, read back from its text.
struct ShownLine {
    std::string activity;
    long percent = -1;
    long done = -1;
    long total = -1;
    std::string unit;
};

// The line without the rate that follows once a step has run for half a second.
std::optional<ShownLine> ReadLine(const std::string& line)
{
    static const std::regex format(R"(^(\w+) +(\d+)%  (\d+)/(\d+) (records|characters)(  \d+\.\d (records|characters)/s)?$)");
    std::smatch match;
    if (!std::regex_match(line, match, format))
        return std::nullopt;
    return ShownLine { match[1], std::stol(match[2]), std::stol(match[3]), std::stol(match[4]), match[5] };
}

std::vector<std::string> Split(const std::string& text, const std::string& separator)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t at = text.find(separator); at != std::string::npos; at = text.find(separator, start)) {
        parts.push_back(text.substr(start, at - start));
        start = at + separator.size();
    }
    parts.push_back(text.substr(start));
    return parts;
}

struct LineCase {
    Phase phase;
    float done;
    float total;
    const char* line;
};

TEST(ProgressLine, SaysTheStepItsPercentAndItsCount)
{
    const LineCase cases[] = {
        { Phase::Loading, 0, 1024, "Loading     0%  0/1024 records" },
        { Phase::Loading, 460, 1024, "Loading    44%  460/1024 records" },
        { Phase::Loading, 1024, 1024, "Loading   100%  1024/1024 records" },
        { Phase::ReadingBack, 1, 3, "Reading    33%  1/3 characters" },
        // The read-back counts the end marker's characters too.
        { Phase::ReadingBack, 4810, 4800, "Reading   100%  4800/4800 characters" },
        { Phase::Verifying, 4799, 4800, "Verifying  99%  4799/4800 characters" },
        { Phase::Verifying, 67584, 67584, "Verifying 100%  67584/67584 characters" },
        { Phase::Loading, 0, 0, "Loading     0%  0/0 records" },
    };
    for (const LineCase& c : cases)
        EXPECT_EQ(ProgressLine(c.phase, c.done, c.total), c.line);
}

TEST(ProgressLine, NeverCountsPastTheTotalAndItsPercentIsTheCountsOwn)
{
    for (const float total : { 1.0f, 3.0f, 7.0f, 300.0f, 4800.0f, 67584.0f }) {
        const float step = total > 1000.0f ? 7.0f : 1.0f;
        for (float done = 0.0f; done <= total + 20.0f; done += step) {
            const std::string line = ProgressLine(Phase::ReadingBack, done, total);
            const std::optional<ShownLine> shown = ReadLine(line);
            ASSERT_TRUE(shown) << line;
            EXPECT_EQ(shown->total, static_cast<long>(total)) << line;
            EXPECT_LE(shown->done, shown->total) << line;
            EXPECT_EQ(shown->percent, 100 * shown->done / shown->total) << line;
        }
    }
}

// Feeds a step from 0 to past its total, one at a time.
void Feed(ProgressDisplay& display, Phase phase, int total, int beyond = 0)
{
    display.OnPhase(phase);
    for (int done = 0; done <= total + beyond; ++done)
        display.OnProgress(static_cast<float>(done), static_cast<float>(total));
}

TEST(ProgressDisplay, WithoutATerminalEachQuarterIsOnePlainLine)
{
    MemoryStream err;
    ProgressDisplay display(false, err.File(), false);
    display.OnProgress(1, 8); // before any step: nothing to say
    Feed(display, Phase::Loading, 8);
    Feed(display, Phase::ReadingBack, 128, 3);
    display.Finish();
    std::vector<std::string> lines = Split(err.Text(), "\n");
    ASSERT_EQ(lines.back(), "") << "every line ends";
    lines.pop_back();
    const std::vector<std::string> expected = {
        "Loading     0%  0/8 records",
        "Loading    25%  2/8 records",
        "Loading    50%  4/8 records",
        "Loading    75%  6/8 records",
        "Loading   100%  8/8 records",
        "Reading     0%  0/128 characters",
        "Reading    25%  32/128 characters",
        "Reading    50%  64/128 characters",
        "Reading    75%  96/128 characters",
        "Reading   100%  128/128 characters",
    };
    ASSERT_EQ(lines.size(), expected.size()) << err.Text();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::optional<ShownLine> shown = ReadLine(lines[i]);
        ASSERT_TRUE(shown) << lines[i];
        EXPECT_EQ(lines[i].substr(0, expected[i].size()), expected[i]);
    }

    MemoryStream quietErr;
    ProgressDisplay quiet(true, quietErr.File(), false);
    Feed(quiet, Phase::Loading, 8);
    quiet.Finish();
    EXPECT_EQ(quietErr.Text(), "");
}

TEST(ProgressDisplay, OnATerminalTheLineIsRedrawnInPlaceAndEndedOnce)
{
    MemoryStream err;
    ProgressDisplay display(false, err.File(), true);
    Feed(display, Phase::Loading, 300);
    const std::string loading = err.Text();
    EXPECT_EQ(loading.find('\n'), std::string::npos) << "the line stays open for the next redraw";
    display.Finish();
    display.Finish();
    Feed(display, Phase::ReadingBack, 4800, 10);
    display.OnPhase(Phase::Verifying); // a new step ends the line
    display.Finish();

    const std::vector<std::string> lines = Split(err.Text(), "\n");
    ASSERT_EQ(lines.size(), 3u) << "one line end per step, none more: " << err.Text();
    EXPECT_EQ(lines[2], "");
    const char* const finals[] = { "Loading   100%  300/300 records", "Reading   100%  4800/4800 characters" };
    for (std::size_t step = 0; step < 2; ++step) {
        const std::vector<std::string> draws = Split(lines[step], "\r\033[K");
        ASSERT_GE(draws.size(), 3u) << "drawn at the start and at the end: " << lines[step];
        EXPECT_EQ(draws.front(), "") << "every draw clears the line first";
        for (std::size_t i = 1; i < draws.size(); ++i) {
            const std::optional<ShownLine> shown = ReadLine(draws[i]);
            ASSERT_TRUE(shown) << draws[i];
            EXPECT_LE(shown->done, shown->total) << draws[i];
            EXPECT_EQ(shown->percent, 100 * shown->done / shown->total) << draws[i];
        }
        EXPECT_EQ(draws[1].substr(0, 8), step == 0 ? "Loading " : "Reading ");
        EXPECT_EQ(draws.back().substr(0, std::string(finals[step]).size()), finals[step])
            << "the end of a step is always drawn";
    }
}

// A whole round of the session on the simulated target: every line the display draws for it says
// a count within its total, with the percent of that count, and each step ends at its total.
class ProgressOfALoadTest : public enginetest::ScratchDirTest { };

TEST_F(ProgressOfALoadTest, EveryStepIsShownUpToItsTotalAndNoFurther)
{
    MemoryStream err;
    ProgressDisplay display(false, err.File(), false);
    Session session(&display);
    session.SetWaitHook(WaitsUntilBound(std::chrono::seconds(20)));
    sim::SimOptions options = FastSimOptions();
    options.inMemory = true;
    // The read-back in small pieces: its end marker comes in a piece of its own or with the last data.
    options.faults.chunked = true;
    sim::SimTarget target(options);
    ASSERT_TRUE(target.Start());
    ASSERT_EQ(session.SetUpLine(target.InMemoryLine(), target.LoaderPath()), PortOutcome::Ok);
    const std::vector<enginetest::Record> records = enginetest::VariedRecords(21);
    ASSERT_NO_FATAL_FAILURE(enginetest::WriteTextFile("firmware.hex", enginetest::HexFileText(records)));
    ASSERT_EQ(session.ChooseHexFile("firmware.hex"), ChooseOutcome::Opened);
    ASSERT_EQ(session.ConnectTarget(), ConnectOutcome::Connected);
    ASSERT_EQ(session.StartLoading(), StartOutcome::Started);
    ASSERT_EQ(session.RunLoad(), LoadOutcome::Completed);
    ASSERT_EQ(session.Verify(), VerifyOutcome::AllRight);
    session.Abandon();
    display.Finish();

    std::vector<std::string> lines = Split(err.Text(), "\n");
    lines.pop_back();
    std::vector<ShownLine> ends; // the last line of each step
    for (const std::string& line : lines) {
        const std::optional<ShownLine> shown = ReadLine(line);
        ASSERT_TRUE(shown) << line;
        EXPECT_LE(shown->done, shown->total) << line;
        EXPECT_EQ(shown->percent, 100 * shown->done / shown->total) << line;
        if (ends.empty() || ends.back().activity != shown->activity)
            ends.push_back(*shown);
        else
            ends.back() = *shown;
    }
    ASSERT_EQ(ends.size(), 3u) << err.Text();
    const char* const steps[] = { "Loading", "Reading", "Verifying" };
    // Records; the image's characters: two hex digits a byte and a line end a record.
    const long totals[] = { 21, 21 * 33, 21 * 33 };
    for (std::size_t step = 0; step < 3; ++step) {
        EXPECT_EQ(ends[step].activity, steps[step]);
        EXPECT_EQ(ends[step].percent, 100) << steps[step];
        EXPECT_EQ(ends[step].done, totals[step]) << steps[step];
        EXPECT_EQ(ends[step].total, totals[step]) << steps[step];
    }
}

} // namespace
