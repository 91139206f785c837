// Board after board on one line: a target that is powered up again, the boards that follow one
// another by themselves after a quiet line, and faults that belong to one board of them.
#include "SimSession.h"

namespace {

using namespace simtest;

constexpr int kBoardChangeMs = 100;

// Erase, one record and the end of the load, as a loader sends them; the replies as they come.
::testing::AssertionResult LoadOneRecord(SlaveLine& line, const Record& data)
{
    if (!line.Write(wire::kEraseCommand) || line.Read(7) != Text(wire::kEraseReply) + "R")
        return ::testing::AssertionFailure() << "no erase reply";
    const Bytes frame = Frame(1.0f, data);
    if (!line.Write(frame) || line.Read(frame.size() + 1) != frame + "R")
        return ::testing::AssertionFailure() << "no echo of the frame";
    if (!line.Write(wire::kEndOfLoadWord) || line.Read(5) != Text(wire::kEndOfLoadWord) + "R")
        return ::testing::AssertionFailure() << "no echo of the end of the load";
    return ::testing::AssertionSuccess();
}

class SimBoardsTest : public SimSessionTest { };

// The image ends the target's exchanges: a second read request goes unanswered. Powered up again,
// the target syncs anew and sends the same image, which it keeps as flash keeps it.
TEST_F(SimBoardsTest, TargetSendsItsImageOncePerPowerUpAndKeepsIt)
{
    ASSERT_TRUE(Start(FastOptions()));
    ASSERT_TRUE(Handshake(*line_));
    const Record data = Counting(0x61);
    ASSERT_TRUE(LoadOneRecord(*line_, data));
    const Bytes image = Text(wire::kReadBackStart) + Of(data) + Text(wire::kReadBackEnd);
    ASSERT_TRUE(line_->Write(wire::kReadRequest));
    EXPECT_EQ(line_->Read(image.size()), image);
    ASSERT_TRUE(line_->Write(wire::kReadRequest));
    EXPECT_EQ(line_->Collect(200), "") << "no ready byte and no second image";
    EXPECT_EQ(target_->Report().readRequests, 1);

    target_->PowerUp();
    ASSERT_TRUE(Handshake(*line_));
    // Right after the handshake the target takes a command: its ready byte came with the handshake.
    ASSERT_TRUE(line_->Write(wire::kReadRequest));
    EXPECT_EQ(line_->Read(image.size()), image);
    EXPECT_EQ(target_->Report().powerUps, 2);
    EXPECT_EQ(target_->Report().acknowledgements, 2);
}

// Powered up while it loads, the target drops the load and syncs again.
TEST_F(SimBoardsTest, PowerUpDuringALoadStartsTheBoardAgain)
{
    ASSERT_TRUE(Start(FastOptions()));
    ASSERT_TRUE(Handshake(*line_));
    ASSERT_TRUE(line_->Write(wire::kEraseCommand));
    ASSERT_EQ(line_->Read(7), Text(wire::kEraseReply) + "R");
    target_->PowerUp();
    const Bytes sync(wire::kSync);
    EXPECT_TRUE(line_->ReadThrough(sync).ends_with(sync));
    const Bytes frame = Frame(1.0f, Counting(0));
    ASSERT_TRUE(line_->Write(frame));
    EXPECT_EQ(line_->Collect(150).find('R'), Bytes::npos) << "a board that syncs takes no frame";
    EXPECT_EQ(target_->Report().framesReceived, 0);
}

// Several boards in turn: each is acknowledged, served, and replaced once the line is quiet; a
// board that is never acknowledged stays. The fault of one board is that board's alone.
TEST_F(SimBoardsTest, BoardsFollowOneAnotherAfterAQuietLine)
{
    sim::SimOptions options = FastOptions();
    options.boards = 3;
    options.boardChangeMs = kBoardChangeMs;
    options.faultyBoard = 2;
    options.faults.wrongEraseReply = true;
    ASSERT_TRUE(Start(options));

    for (int board = 1; board <= 3; ++board) {
        SCOPED_TRACE("board " + std::to_string(board));
        ASSERT_TRUE(Handshake(*line_));
        ASSERT_TRUE(line_->Write(wire::kEraseCommand));
        const Bytes reply = board == 2 ? "$*#ERRR" : Text(wire::kEraseReply) + "R";
        EXPECT_EQ(line_->Read(7), reply);
        EXPECT_EQ(target_->Report().powerUps, board);
    }
    // The last board stays: it is never replaced, however quiet the line.
    EXPECT_EQ(line_->Collect(3 * kBoardChangeMs), "");
    EXPECT_EQ(target_->Report().powerUps, 3);
    EXPECT_EQ(target_->Report().acknowledgements, 3);
}

TEST_F(SimBoardsTest, BoardThatIsNotAcknowledgedIsNotReplaced)
{
    sim::SimOptions options = FastOptions();
    options.boards = 2;
    options.boardChangeMs = 20;
    ASSERT_TRUE(Start(options));
    const Bytes sync(wire::kSync);
    EXPECT_EQ(line_->Read(3 * sync.size()), sync + sync + sync);
    EXPECT_EQ(target_->Report().powerUps, 1);
}

} // namespace
