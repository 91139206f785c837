// The connect handshake and the erase against the simulated target.
#include "protocol/TargetLink.h"
#include "support/SimFixture.h"

#include <thread>

namespace {

class HandshakeTest : public SimFixture { };

struct ConnectCase {
    const char* name;
    void (*fault)(sim::SimOptions&);
    int acknowledgements; // how many syncs the loader had to acknowledge
};

class ConnectTest : public HandshakeTest, public ::testing::WithParamInterface<ConnectCase> { };

TEST_P(ConnectTest, ConnectsAndSetsTheFlag)
{
    auto options = FastOptions();
    GetParam().fault(options);
    StartTarget(options);
    EXPECT_EQ(Connect(state), kLinkOk);
    EXPECT_EQ(state.handshakeDone, 1);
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
    EXPECT_EQ(Connect(state), kLinkOk);
    EXPECT_EQ(target->Report().acknowledgements, 1);
}

struct EraseCase {
    const char* name;
    void (*fault)(sim::SimOptions&);
    std::uint8_t result;
};

class EraseTest : public HandshakeTest, public ::testing::WithParamInterface<EraseCase> { };

TEST_P(EraseTest, SetsEraseAckedFromTheReply)
{
    auto options = FastOptions();
    GetParam().fault(options);
    StartTarget(options);
    ASSERT_EQ(Connect(state), kLinkOk);
    // A small read limit keeps the no-reply case short; a real reply comes well within it.
    EXPECT_EQ(Erase(state, 40), GetParam().result);
    EXPECT_EQ(state.eraseAcked, GetParam().result == 1 ? 1 : 0);
    EXPECT_EQ(target->Report().eraseCommands, 1);
}

INSTANTIATE_TEST_SUITE_P(Replies, EraseTest,
    ::testing::Values(EraseCase { "acknowledged", [](sim::SimOptions&) {}, 1 },
        EraseCase { "stray_bytes_first", [](sim::SimOptions& o) { o.faults.strayBytesBeforeEraseReply = 25; }, 1 },
        EraseCase { "wrong_tail", [](sim::SimOptions& o) { o.faults.wrongEraseReply = true; }, 0 },
        // Silence is no acknowledgement: the target may not have erased anything.
        EraseCase { "no_reply", [](sim::SimOptions& o) { o.faults.noEraseReply = true; }, 0 }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HandshakeTest, CancelledWaitsReportCancelledAndSetNoFlags)
{
    auto options = FastOptions();
    options.waitForPowerUp = true;
    StartTarget(options);
    int asked = 0;
    state.waitHook = [&] { return ++asked < 10; };
    EXPECT_EQ(Connect(state), kLinkCancelled);
    EXPECT_EQ(state.handshakeDone, 0);
    EXPECT_EQ(target->Report().acknowledgements, 0);

    target->PowerUp();
    state.waitHook = nullptr;
    ASSERT_EQ(Connect(state), kLinkOk);
    asked = 0;
    state.waitHook = [&] { return ++asked < 2; }; // the erase reply takes longer than this
    EXPECT_EQ(Erase(state), kLinkCancelled);
    EXPECT_EQ(state.eraseAcked, 0);
}

TEST_F(HandshakeTest, TargetThatVanishesEndsTheWait)
{
    auto options = FastOptions();
    options.waitForPowerUp = true;
    StartTarget(options);
    std::thread unplug([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        target->Stop();
    });
    EXPECT_EQ(Connect(state), kLinkPortLost);
    unplug.join();
    EXPECT_TRUE(state.port.IsLost());
}

TEST_F(HandshakeTest, RecordFramesSurviveBadEchoesFromTheTarget)
{
    auto options = FastOptions();
    options.faults.corruptEchoFrame = 1;
    options.faults.corruptEchoOffset = 6;
    options.faults.shortEchoFrame = 2;
    options.faults.shortEchoReadyDelayMs = wire::kFrameEchoMs + 300;
    StartTarget(options);
    ASSERT_EQ(Connect(state), kLinkOk);
    ASSERT_EQ(Erase(state), 1);

    std::array<std::uint8_t, 24> frame { 'Z', 'D', 'A', 'T', 0x00, 0x00, 0x80, 0x3F };
    for (std::size_t i = 8; i < frame.size(); ++i)
        frame[i] = static_cast<std::uint8_t>(0xF0 + i);
    state.txFrame = frame;
    EXPECT_EQ(SendRecordFrame(state, state.txFrame), kLinkOk);

    const auto report = target->Report();
    EXPECT_EQ(report.framesReceived, 3) << "bad echo, short echo, then a good one";
    ASSERT_EQ(report.records.count(1u), 1u);
    EXPECT_TRUE(std::equal(frame.begin() + 8, frame.end(), report.records.at(1u).begin()));
}

} // namespace
