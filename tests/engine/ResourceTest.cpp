// A bench loads board after board in one process: port re-opens and load rounds, the failed ones
// included, must leave the count of open descriptors where it started.
#include "support/Descriptors.h"
#include "engine/Session.h"
#include "sim/SimTarget.h"

#include "EngineTestSupport.h"
#include "support/WaitBound.h"

#include <dirent.h>

#include <chrono>
#include <memory>

namespace {

using namespace enginetest;

sim::SimOptions FastOptions()
{
    sim::SimOptions options;
    options.syncIntervalMs = 30;
    options.eraseDelayMs = 5;
    return options;
}

class ResourceTest : public ScratchDirTest {
protected:
    // A broken exchange fails the test instead of hanging it.
    void BoundWaits()
    {
        session.SetWaitHook(WaitsUntilBound(std::chrono::seconds(30)));
    }

    Session session;
};

TEST_F(ResourceTest, PortReopensLeaveNoDescriptorBehind)
{
    sim::SimTarget target(FastOptions());
    ASSERT_TRUE(target.Start());
    ASSERT_NO_FATAL_FAILURE(WriteTextFile("not-a-port", "plain file"));
    CComPort holder;
    const int before = OpenDescriptorCount();

    for (int cycle = 0; cycle < 200; ++cycle) {
        ASSERT_EQ(session.ResetCom(target.LoaderPath()), PortOutcome::Ok) << cycle;
        ASSERT_EQ(session.SetUpPort(target.LoaderPath()), PortOutcome::Ok) << cycle;
        ASSERT_EQ(OpenDescriptorCount(), before + 1) << "one port, one descriptor; cycle " << cycle;
        // Every way an open fails, each after a port that was open.
        EXPECT_EQ(session.ResetCom("/dev/dk4xx-no-such-port"), PortOutcome::OpenFailed);
        EXPECT_EQ(session.ResetCom(scratch.Path() + "/not-a-port"), PortOutcome::OpenFailed);
        ASSERT_TRUE(holder.Open(target.LoaderPath()));
        EXPECT_EQ(session.SetUpPort(target.LoaderPath()), PortOutcome::OpenFailed) << "held by another open";
        holder.Close();
        ASSERT_EQ(OpenDescriptorCount(), before) << "cycle " << cycle;
    }
    session.Abandon();
    EXPECT_EQ(OpenDescriptorCount(), before);
}

// One round with a target that shows one of these, in turn.
enum class RoundFault { None, ReadBackChanged, EraseRefused, TargetStops, TargetVanishes };

constexpr RoundFault kRoundFaults[] = { RoundFault::None, RoundFault::ReadBackChanged, RoundFault::EraseRefused,
    RoundFault::TargetStops, RoundFault::TargetVanishes };

TEST_F(ResourceTest, LoadRoundsOnOneSessionLeaveNoDescriptorBehind)
{
    const auto records = VariedRecords(8);
    ASSERT_NO_FATAL_FAILURE(WriteTextFile("app.hex", HexFileText(records)));
    int before = -1;

    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const RoundFault fault = kRoundFaults[round % std::size(kRoundFaults)];
        auto options = FastOptions();
        options.faults.corruptReadBackOffset = fault == RoundFault::ReadBackChanged ? 20 : -1;
        options.faults.wrongEraseReply = fault == RoundFault::EraseRefused;
        options.faults.stopAfterFrames = fault == RoundFault::TargetStops ? 3 : 0;
        auto target = std::make_unique<sim::SimTarget>(options);
        ASSERT_TRUE(target->Start());
        BoundWaits();
        // The initial update on the next board's line: a round that failed left its target connected.
        ASSERT_EQ(session.SetUpPort(target->LoaderPath()), PortOutcome::Ok);
        ASSERT_EQ(session.ChooseHexFile("app.hex"), ChooseOutcome::Opened);
        ASSERT_EQ(session.ConnectTarget(), ConnectOutcome::Connected);

        switch (fault) {
        case RoundFault::None:
            ASSERT_EQ(session.StartLoading(), StartOutcome::Started);
            ASSERT_EQ(session.RunLoad(), LoadOutcome::Completed);
            EXPECT_EQ(session.Verify(), VerifyOutcome::AllRight);
            break;
        case RoundFault::ReadBackChanged:
            ASSERT_EQ(session.StartLoading(), StartOutcome::Started);
            ASSERT_EQ(session.RunLoad(), LoadOutcome::Completed);
            EXPECT_EQ(session.Verify(), VerifyOutcome::Differences);
            break;
        case RoundFault::EraseRefused: EXPECT_EQ(session.StartLoading(), StartOutcome::EraseRefused); break;
        case RoundFault::TargetStops: {
            ASSERT_EQ(session.StartLoading(), StartOutcome::Started);
            sim::SimTarget& silent = *target;
            session.SetWaitHook([&silent] { return silent.Report().framesReceived < 3; });
            EXPECT_EQ(session.RunLoad(), LoadOutcome::Cancelled);
            break;
        }
        case RoundFault::TargetVanishes:
            target->Stop();
            EXPECT_EQ(session.StartLoading(), StartOutcome::PortLost);
            break;
        }
        // The next board comes on a line of its own.
        session.Abandon();
        target.reset();
        EXPECT_TRUE(scratch.Entries() == std::set<std::string> { "app.hex" }) << "working files left behind";
        if (before < 0)
            before = OpenDescriptorCount(); // after a first round that may open what stays open for good
        ASSERT_EQ(OpenDescriptorCount(), before);
    }
}

} // namespace
