// The connect handshake and the erase against the simulated target.
#include "protocol/TargetLink.h"
#include "support/SimFixture.h"

namespace {

class HandshakeTest : public SimFixture { };

struct ConnectCase {
    const char* name;
    void (*fault)(sim::SimOptions&);
    int acknowledgements; // how many syncs the loader had to acknowledge
};

class ConnectTest : public HandshakeTest, public ::testing::WithParamInterface<ConnectCase> { };

TEST_P(ConnectTest, Connects)
{
    auto options = FastOptions();
    GetParam().fault(options);
    StartTarget(options);
    EXPECT_EQ(Connect(state.link), ConnectResult::Connected);
    EXPECT_EQ(target->Report().acknowledgements, GetParam().acknowledgements);
}

INSTANTIATE_TEST_SUITE_P(Targets, ConnectTest,
    ::testing::Values(ConnectCase { "on_time", [](sim::SimOptions&) {}, 1 },
        // An "R" later than 100 ms is taken as noise; the next sync is acknowledged anew.
        ConnectCase { "late_ready", [](sim::SimOptions& o) { o.faults.lateReadyCount = 1; }, 2 },
        ConnectCase { "noise_before_sync", [](sim::SimOptions& o) { o.faults.noiseBytesBeforeSync = 300; }, 1 },
        ConnectCase { "in_pieces", [](sim::SimOptions& o) { o.faults.chunked = true; }, 1 },
        ConnectCase { "paced_at_line_speed", [](sim::SimOptions& o) { o.baud = 38400; }, 1 }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HandshakeTest, SyncsThatCameBeforeConnectAreAcknowledgedOnce)
{
    StartTarget();
    ASSERT_TRUE(target->WaitFor([](const sim::SimReport& r) { return r.syncsSent >= 3; }, 5000));
    EXPECT_EQ(Connect(state.link), ConnectResult::Connected);
    EXPECT_EQ(target->Report().acknowledgements, 1);
}

struct EraseCase {
    const char* name;
    void (*fault)(sim::SimOptions&);
    EraseResult result;
};

class EraseTest : public HandshakeTest, public ::testing::WithParamInterface<EraseCase> { };

TEST_P(EraseTest, TellsTheReplyApart)
{
    auto options = FastOptions();
    GetParam().fault(options);
    StartTarget(options);
    ASSERT_EQ(Connect(state.link), ConnectResult::Connected);
    // A short time limit keeps the no-reply case short; a real reply comes well within it.
    EXPECT_EQ(Erase(state.link, { wire::kEraseReplyReadLimit, std::chrono::milliseconds(400) }), GetParam().result);
    EXPECT_EQ(target->Report().eraseCommands, 1);
}

INSTANTIATE_TEST_SUITE_P(Replies, EraseTest,
    ::testing::Values(EraseCase { "acknowledged", [](sim::SimOptions&) {}, EraseResult::Acknowledged },
        EraseCase { "stray_bytes_first", [](sim::SimOptions& o) { o.faults.strayBytesBeforeEraseReply = 25; },
            EraseResult::Acknowledged },
        EraseCase { "wrong_tail", [](sim::SimOptions& o) { o.faults.wrongEraseReply = true; }, EraseResult::Refused },
        // Silence is no acknowledgement: the target may not have erased anything.
        EraseCase { "no_reply", [](sim::SimOptions& o) { o.faults.noEraseReply = true; }, EraseResult::NoReply },
        // Nor is a sync: the target started anew and waits for an acknowledgement.
        EraseCase { "target_restarted", [](sim::SimOptions& o) { o.faults.restartOnEraseCount = 1; },
            EraseResult::TargetRestarted }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HandshakeTest, CancelledWaitsReportCancelled)
{
    auto options = FastOptions();
    options.waitForPowerUp = true;
    StartTarget(options);
    // A few slices of waiting for a target that stays silent, then the hook stops it.
    int asked = 0;
    state.link.waitHook = [&] { return ++asked < 3; };
    EXPECT_EQ(Connect(state.link), ConnectResult::Cancelled);
    EXPECT_EQ(target->Report().acknowledgements, 0);

    target->PowerUp();
    state.link.waitHook = nullptr;
    ASSERT_EQ(Connect(state.link), ConnectResult::Connected);
    asked = 0;
    state.link.waitHook = [&] { return ++asked < 2; }; // the erase reply takes longer than this
    EXPECT_EQ(Erase(state.link), EraseResult::Cancelled);
}

TEST_F(HandshakeTest, TargetThatVanishesEndsTheWait)
{
    auto options = FastOptions();
    options.waitForPowerUp = true;
    StartTarget(options);
    // The target goes away while the sync is awaited, after the wait's first slice.
    int asked = 0;
    state.link.waitHook = [&] {
        if (++asked == 2)
            target->Stop();
        return asked < 50;
    };
    EXPECT_EQ(Connect(state.link), ConnectResult::PortLost);
    EXPECT_TRUE(state.link.port.IsLost());
}

TEST_F(HandshakeTest, RecordFramesSurviveBadEchoesFromTheTarget)
{
    auto options = FastOptions();
    options.faults.corruptEchoFrame = 1;
    options.faults.corruptEchoOffset = 6;
    options.faults.shortEchoFrame = 2;
    // A short echo wait keeps the test short; the target holds its ready byte back until after it.
    state.link.frameEchoMs = 100;
    options.faults.shortEchoReadyDelayMs = state.link.frameEchoMs + 200;
    StartTarget(options);
    ASSERT_EQ(Connect(state.link), ConnectResult::Connected);
    ASSERT_EQ(Erase(state.link), EraseResult::Acknowledged);

    std::array<std::uint8_t, 24> frame { 'Z', 'D', 'A', 'T', 0x00, 0x00, 0x80, 0x3F };
    for (std::size_t i = 8; i < frame.size(); ++i)
        frame[i] = static_cast<std::uint8_t>(0xF0 + i);
    state.link.txFrame = frame;
    EXPECT_EQ(SendRecordFrame(state.link, state.link.txFrame), SendResult::Echoed);

    const auto report = target->Report();
    EXPECT_EQ(report.framesReceived, 3) << "bad echo, short echo, then a good one";
    ASSERT_EQ(report.records.count(1u), 1u);
    EXPECT_TRUE(std::equal(frame.begin() + 8, frame.end(), report.records.at(1u).begin()));
}

} // namespace
