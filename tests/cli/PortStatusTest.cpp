// What a gang's status line says of a port at each stage of its session, and when the plain output
// (no terminal) gives it a new line.
#include "cli/PortStatus.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

SessionProgress Opening()
{
    return {};
}

SessionProgress WaitingForSync()
{
    SessionProgress progress;
    progress.portReady = true;
    return progress;
}

SessionProgress Erasing()
{
    SessionProgress progress = WaitingForSync();
    progress.connected = true;
    return progress;
}

// A step under way, as the session publishes it: the percent of the count, truncated.
SessionProgress InStep(Phase phase, const char* activity, float done, float total)
{
    SessionProgress progress = Erasing();
    progress.phase = phase;
    progress.activity = activity;
    progress.done = done;
    progress.total = total;
    progress.percent = static_cast<std::int32_t>(100.0 * done / total);
    progress.loadActive = phase == Phase::Loading;
    progress.loadFinished = phase != Phase::Loading;
    return progress;
}

SessionProgress Loaded()
{
    SessionProgress progress = InStep(Phase::Loading, "Loading", 1024, 1024);
    progress.loadActive = false;
    progress.loadFinished = true;
    return progress;
}

struct StageCase {
    const char* stage;
    SessionProgress progress;
    std::string text;
    bool toldByRun; // the run says it in a line of its own
};

// One board's round, in order.
std::vector<StageCase> Round()
{
    return {
        { "opening", Opening(), "opening the port", false },
        { "waiting", WaitingForSync(), "waiting for the target's sync", false },
        { "erasing", Erasing(), "erasing the target", false },
        { "loading at 0", InStep(Phase::Loading, "Loading", 0, 1024), "Loading     0%  0/1024 records", false },
        { "loading at 24", InStep(Phase::Loading, "Loading", 255, 1024), "Loading    24%  255/1024 records", false },
        { "loading at 25", InStep(Phase::Loading, "Loading", 256, 1024), "Loading    25%  256/1024 records", false },
        { "loading at 99", InStep(Phase::Loading, "Loading", 1023, 1024), "Loading    99%  1023/1024 records", false },
        { "loaded", Loaded(), "Loading is completed", true },
        { "reading at 50", InStep(Phase::ReadingBack, "Reading", 16384, 32768), "Reading    50%  16384/32768 characters",
            false },
        { "reading at 100", InStep(Phase::ReadingBack, "Reading", 32768, 32768),
            "Reading   100%  32768/32768 characters", false },
        { "verifying at 75", InStep(Phase::Verifying, "Verifying", 24576, 32768),
            "Verifying  75%  24576/32768 characters", false },
        { "verifying at 100", InStep(Phase::Verifying, "Verifying", 32768, 32768),
            "Verifying 100%  32768/32768 characters", false },
    };
}

TEST(PortStatus, EachStageOfARoundInItsWords)
{
    for (const StageCase& c : Round()) {
        const PortStatus status = StatusOf(c.progress);
        EXPECT_EQ(status.text, c.text) << c.stage;
        EXPECT_EQ(status.toldByRun, c.toldByRun) << c.stage;
        EXPECT_FALSE(status.ended) << c.stage;
    }
}

// The plain output prints a status when its step changes: once for each stage, once for each
// quarter of a step, and not again within one.
TEST(PortStatus, AStepChangesAtEachStageAndQuarterAndNowhereElse)
{
    const std::vector<StageCase> round = Round();
    std::set<int> steps;
    for (const StageCase& c : round)
        steps.insert(StatusOf(c.progress).step);
    // "loading at 0" and "loading at 24" share their quarter; every other stage is a step of its own.
    EXPECT_EQ(StatusOf(round[3].progress).step, StatusOf(round[4].progress).step);
    EXPECT_EQ(steps.size(), round.size() - 1);

    const PortStatus finished = FinishedStatus("2errors");
    EXPECT_EQ(finished.text, "2errors");
    EXPECT_TRUE(finished.ended);
    EXPECT_TRUE(finished.toldByRun);
    EXPECT_EQ(steps.count(finished.step), 0u) << "the end is a step of its own";
}

// Board after board: the line carries the counts, and each board's stages are new steps, so that
// the plain output tells "waiting for the target's sync" again for the next board.
TEST(PortStatus, BoardAfterBoardCountsTheBoardsAndStartsEachAnew)
{
    const PortStatus waiting = WithBoardCounts(StatusOf(WaitingForSync()), 3, 1);
    EXPECT_EQ(waiting.text, "waiting for the target's sync  [3 passed, 1 failed]");
    EXPECT_EQ(WithBoardCounts(StatusOf(Opening()), 0, 0).text, "opening the port  [0 passed, 0 failed]");

    std::set<int> steps;
    for (int boards = 0; boards < 3; ++boards) {
        for (const StageCase& c : Round()) {
            const PortStatus status = WithBoardCounts(StatusOf(c.progress), boards - boards / 2, boards / 2);
            EXPECT_EQ(status.text.substr(0, c.text.size()), c.text);
            steps.insert(status.step);
        }
    }
    EXPECT_EQ(steps.size(), 3 * (Round().size() - 1)) << "no stage of one board shares a step with another's";
}

} // namespace
