// The simulated target's behaviour on a healthy line: handshake, the load session, how it
// picks commands out of its input, power-up and stopping.

#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <future>
#include <limits>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "SimSession.h"

namespace simtest {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Shared byte strings that the handshake and power-up tests compare against and write.
const Bytes kSync(wire::kSync);
const Bytes kAck(wire::kAcknowledgement);

// ---------------------------------------------------------------------------------------------
// Handshake

class SimHandshakeTest : public SimSessionTest { };

TEST_F(SimHandshakeTest, SyncRepeatsUntilAcknowledgedThenReadyAndNoMoreSyncs)
{
    ASSERT_TRUE(Start(FastOptions()));

    // Nothing has been written yet, so the target keeps repeating the sync, and three arrive back
    // to back.
    EXPECT_EQ(line_->Read(3 * kSync.size()), kSync + kSync + kSync);

    // The acknowledgement may arrive in pieces and behind unrelated bytes.
    ASSERT_TRUE(line_->Write("\x01zz73#Q%"));
    // Waiting until all 8 bytes are counted keeps the second write out of the same read, so the
    // acknowledgement has to be assembled across reads.
    ASSERT_TRUE(target_->WaitFor([](const sim::SimReport& r) { return r.bytesReceived >= 8; }, kReplyTimeoutMs));
    ASSERT_TRUE(line_->Write("Kva73"));

    const Bytes reply = line_->ReadThrough("R");
    ASSERT_TRUE(reply.ends_with("R")) << reply;
    // Syncs sent before the acknowledgement was taken may come before the R, but nothing else may.
    EXPECT_EQ(reply.find_first_not_of(kSync + "R"), Bytes::npos) << reply;
    // Four sync intervals (200 ms) of silence show that syncing stopped after the acknowledgement.
    EXPECT_EQ(line_->Collect(4 * FastOptions().syncIntervalMs), "");

    const sim::SimReport report = target_->Report();
    EXPECT_GE(report.syncsSent, 3);
    EXPECT_EQ(report.acknowledgements, 1);
    EXPECT_EQ(report.readyBytesSent, 1);
    // The 13 bytes are 8 from the first write, including the unrelated bytes, plus 5 from the
    // second write.
    EXPECT_EQ(report.bytesReceived, 13u);
}

TEST_F(SimHandshakeTest, NearMissOfTheAcknowledgementKeepsTheTargetSyncing)
{
    ASSERT_TRUE(Start(FastOptions()));
    ASSERT_EQ(line_->Read(kSync.size()), kSync);
    // A partial acknowledgement that is then broken by X must not count, so the target keeps
    // sending syncs.
    ASSERT_TRUE(line_->Write("73#Q%Kva7")); // one byte short
    ASSERT_TRUE(line_->Write("X"));
    EXPECT_EQ(line_->Read(2 * kSync.size()), kSync + kSync);
    EXPECT_EQ(target_->Report().acknowledgements, 0);
}

// ---------------------------------------------------------------------------------------------
// A whole load session, delivered in each of the ways the target can send

struct Delivery {
    // Used as the test's name suffix and by PrintTo.
    const char* name;
    // 0 means unpaced, and the timing checks are skipped.
    std::uint32_t baud;
    // Copied into faults.chunked.
    bool chunked;
};

// Lets googletest show a parameter by its name in failure messages.
void PrintTo(const Delivery& d, std::ostream* out)
{
    *out << d.name;
}

class SimLoadSessionTest : public SimSessionTest, public ::testing::WithParamInterface<Delivery> { };

TEST_P(SimLoadSessionTest, FullSessionGivesEveryReplyAndStoresTheRecords)
{
    sim::SimOptions options = FastOptions();
    options.baud = GetParam().baud;
    options.faults.chunked = GetParam().chunked;
    ASSERT_TRUE(Start(options));
    ASSERT_TRUE(Handshake(*line_));

    ASSERT_TRUE(line_->Write(wire::kEraseCommand));
    // The 6-byte erase reply comes first, then the ready byte.
    EXPECT_EQ(line_->Read(7), Text(wire::kEraseReply) + "R");

    const Record first = Counting(0x10);
    const Record second = Counting(0x40);
    const Record replacement = Counting(0xA0);
    // The third frame reuses number 1, so it replaces the first record while the frame log keeps
    // all three frames.
    for (const Bytes& frame : { Frame(1.0f, first), Frame(2.0f, second), Frame(1.0f, replacement) }) {
        const auto written = Clock::now();
        ASSERT_TRUE(line_->Write(frame));
        EXPECT_EQ(line_->Read(frame.size() + 1), frame + "R");
        if (options.baud > 0) {
            // Both ways at the line's pace: the frame in, then its echo and the ready byte out.
            const auto byteTime = std::chrono::nanoseconds(10'000'000'000LL / options.baud);
            // At 38400 baud a byte takes 260416 ns, so a 24-byte frame needs at least 49 byte
            // times, about 12.8 ms.
            EXPECT_GE(Clock::now() - written, byteTime * static_cast<long>(2 * frame.size() + 1));
        }
    }

    ASSERT_TRUE(line_->Write(wire::kEndOfLoadWord));
    EXPECT_EQ(line_->Read(5), Text(wire::kEndOfLoadWord) + "R");

    // The image ends the target's exchanges: no ready byte follows the end marker.
    const Bytes readBack = Text(wire::kReadBackStart) + Of(replacement) + Of(second) + Text(wire::kReadBackEnd);
    const auto requested = Clock::now();
    ASSERT_TRUE(line_->Write(wire::kReadRequest));
    // The read-back is the 4-byte start marker, records 1 and 2 in number order (32 bytes) and the
    // end marker.
    EXPECT_EQ(line_->Read(readBack.size()), readBack);
    if (options.baud > 0) {
        // Ten bits per byte: the stream cannot arrive faster than that.
        const auto byteTime = std::chrono::nanoseconds(10'000'000'000LL / options.baud);
        // At 38400 baud the 40-byte read-back must take at least 39 byte times, about 10.2 ms.
        EXPECT_GE(Clock::now() - requested, byteTime * static_cast<long>(readBack.size() - 1));
    }
    // Nothing, not even a ready byte, may follow the image.
    EXPECT_EQ(line_->Collect(100), "");

    const sim::SimReport report = target_->Report();
    EXPECT_EQ(report.acknowledgements, 1);
    EXPECT_EQ(report.eraseCommands, 1);
    EXPECT_EQ(report.framesReceived, 3);
    EXPECT_EQ(report.endOfLoadWords, 1);
    EXPECT_EQ(report.readRequests, 1);
    EXPECT_EQ(report.readyBytesSent, 6) << "handshake, erase, three frames, end of load";
    // The counted bytes are the 10-byte acknowledgement, the 4-byte erase command, three 24-byte
    // frames, the 4-byte end-of-load word and the 4-byte read request.
    EXPECT_EQ(report.bytesReceived, 10u + 4u + 3u * 24u + 4u + 4u);
    // The frame log keeps every number in arrival order, repeats included, while records keeps
    // only the latest data for each number.
    EXPECT_EQ(report.recordNumbers, (std::vector<std::uint32_t> { 1, 2, 1 }));
    ASSERT_EQ(report.records.size(), 2u);
    EXPECT_EQ(report.records.at(1), replacement);
    EXPECT_EQ(report.records.at(2), second);
    const Bytes image = Of(replacement) + Of(second);
    EXPECT_EQ(report.Image(), std::vector<std::uint8_t>(image.begin(), image.end()));
    EXPECT_NE(report.ToJson().find("\"framesReceived\": 3"), std::string::npos);
}

// The lambda gives each instance its Delivery name in the test list.
INSTANTIATE_TEST_SUITE_P(Deliveries, SimLoadSessionTest,
    ::testing::Values(Delivery { "AtOnce", 0, false }, Delivery { "Chunked", 0, true },
        Delivery { "Paced38400", 38400, false }, Delivery { "PacedAndChunked", 115200, true }),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Commands and records

class SimCommandTest : public SimSessionTest {
protected:
    // Every command test begins with the handshake already done.
    void SetUp() override
    {
        ASSERT_TRUE(Start(FastOptions()));
        ASSERT_TRUE(Handshake(*line_));
    }
};

TEST_F(SimCommandTest, CommandsAreFoundAmongUnknownBytesAndAcrossWrites)
{
    // A false start of a word must not swallow the word that follows it.
    ASSERT_TRUE(line_->Write("garbage\xFF"
                             "XEXERA"));
    // The 14 bytes written here hold unknown bytes and a false start, and the erase command is
    // still answered.
    EXPECT_EQ(line_->Read(7), Text(wire::kEraseReply) + "R");

    // Three unknown bytes, then the end-of-load word, which is echoed with a ready byte.
    ASSERT_TRUE(line_->Write("ZDA"
                             "XOKO"));
    EXPECT_EQ(line_->Read(5), "XOKOR");

    // A frame arriving one byte per read is still one frame.
    const Bytes frame = Frame(5.0f, Counting(0x70));
    for (std::size_t i = 0; i < frame.size(); ++i) {
        ASSERT_TRUE(line_->Write(frame.substr(i, 1)));
        // Bytes counted so far are the 10 of the acknowledgement, 14 from the first write, 7 from
        // the second, and i + 1 of this frame; at i = 0 that is 32.
        const std::uint64_t expected = 10u + 14u + 7u + i + 1u;
        ASSERT_TRUE(
            target_->WaitFor([&](const sim::SimReport& r) { return r.bytesReceived >= expected; }, kReplyTimeoutMs));
    }
    // The whole 24-byte frame is echoed once, followed by a single ready byte.
    EXPECT_EQ(line_->Read(25), frame + "R");

    // Once ready, the acknowledgement is just unknown bytes.
    ASSERT_TRUE(line_->Write(wire::kAcknowledgement));
    // Commands sent back to back are answered in order, also across the erase.
    const Bytes next = Frame(6.0f, Counting(0x90));
    // The erase command, a frame and the end-of-load word arrive in one write of 4 + 24 + 4 bytes.
    ASSERT_TRUE(line_->Write(Text(wire::kEraseCommand) + next + Text(wire::kEndOfLoadWord)));
    // Replies arrive in command order: the erase reply and R, the frame echo and R, then the
    // end-of-load echo and R.
    EXPECT_EQ(line_->Read(7 + 25 + 5), Text(wire::kEraseReply) + "R" + next + "R" + "XOKOR");
    EXPECT_EQ(line_->Collect(100), "");

    const sim::SimReport report = target_->Report();
    EXPECT_EQ(report.acknowledgements, 1);
    EXPECT_EQ(report.eraseCommands, 2);
    EXPECT_EQ(report.endOfLoadWords, 2);
    // The second erase cleared record 5.
    ASSERT_EQ(report.records.size(), 1u);
    EXPECT_EQ(report.records.count(6), 1u);
}

TEST_F(SimCommandTest, RecordNumbersAreStoredOnlyWhenPositiveWholeNumbers)
{
    struct Case {
        const char* name;
        float number;
        std::uint32_t stored; // 0: echoed but not stored
    };
    // 4294967040 is 2^32 - 256, the largest float below 2^32. 2^32 itself, infinity and NaN must
    // all be refused.
    const std::vector<Case> cases {
        { "one", 1.0f, 1 },
        { "two", 2.0f, 2 },
        { "large", 65536.0f, 65536 },
        { "largest below 2^32", 4294967040.0f, 4294967040u },
        { "fraction", 1.5f, 0 },
        { "zero", 0.0f, 0 },
        { "negative", -3.0f, 0 },
        { "2^32", 4294967296.0f, 0 },
        { "infinity", std::numeric_limits<float>::infinity(), 0 },
        { "not a number", std::numeric_limits<float>::quiet_NaN(), 0 },
    };
    std::vector<std::uint32_t> expectedNumbers;
    std::size_t expectedStored = 0;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        // Each case gets its own data, starting at i * 16, so a stored record can be matched to
        // its frame.
        const Record data = Counting(static_cast<std::uint8_t>(i * 16));
        const Bytes frame = Frame(cases[i].number, data);
        ASSERT_TRUE(line_->Write(frame));
        EXPECT_EQ(line_->Read(frame.size() + 1), frame + "R");
        // Unstored frames still show up in recordNumbers, as 0.
        expectedNumbers.push_back(cases[i].stored);
        if (cases[i].stored != 0) {
            ++expectedStored;
            const sim::SimReport report = target_->Report();
            // The check runs right after each frame, so a later case cannot hide a missed store.
            ASSERT_EQ(report.records.count(cases[i].stored), 1u);
            EXPECT_EQ(report.records.at(cases[i].stored), data);
        }
    }
    const sim::SimReport report = target_->Report();
    EXPECT_EQ(report.recordNumbers, expectedNumbers);
    EXPECT_EQ(report.records.size(), expectedStored);
}

TEST_F(SimCommandTest, ImageComesBackInRecordOrderWhateverTheArrivalOrder)
{
    const Record three = Counting(0x30);
    const Record one = Counting(0x10);
    const Record two = Counting(0x20);
    for (const Bytes& frame : { Frame(3.0f, three), Frame(1.0f, one), Frame(2.0f, two) }) {
        ASSERT_TRUE(line_->Write(frame));
        ASSERT_EQ(line_->Read(25), frame + "R");
    }
    ASSERT_TRUE(line_->Write(wire::kReadRequest));
    // The reply is 4 + 48 + 4 bytes: the start marker, records 1, 2 and 3 in number order, and the
    // end marker.
    EXPECT_EQ(line_->Read(4 + 48 + 4), Text(wire::kReadBackStart) + Of(one) + Of(two) + Of(three) + "CCDD");
}

// The simulator alone must make the slave raw: this line is opened without touching termios.
class SimTransparencyTest : public SimSessionTest { };

TEST_F(SimTransparencyTest, SlaveIsRawAndAllByteValuesPassBothWays)
{
    // The line is opened without making it raw, so every setting checked below must come from the
    // simulator.
    ASSERT_TRUE(Start(FastOptions(), /*makeRaw=*/false));

    termios settings {};
    ASSERT_EQ(::tcgetattr(line_->Fd(), &settings), 0);
    // No canonical mode, echo, signal keys or extended input processing.
    EXPECT_EQ(settings.c_lflag & (ICANON | ECHO | ECHONL | ISIG | IEXTEN), 0u);
    // No software flow control, carriage-return or newline translation, stripping to seven bits,
    // break handling or parity marking on input.
    EXPECT_EQ(settings.c_iflag & (IXON | IXOFF | IXANY | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT | PARMRK), 0u);
    EXPECT_EQ(settings.c_oflag & OPOST, 0u);
    // No hardware flow control, no parity and one stop bit, with eight data bits checked next.
    EXPECT_EQ(settings.c_cflag & (CRTSCTS | PARENB | CSTOPB), 0u);
    EXPECT_EQ(settings.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(settings.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
    // With VMIN and VTIME both 0, a read returns at once with whatever bytes are there.
    EXPECT_EQ(settings.c_cc[VMIN], 0);
    EXPECT_EQ(settings.c_cc[VTIME], 0);

    ASSERT_TRUE(Handshake(*line_));
    Bytes all;
    // Sixteen records of Counting(record * 16) cover every byte value from 0 to 255 exactly once,
    // in both frames and the read-back.
    for (int record = 0; record < 16; ++record) {
        const Record data = Counting(static_cast<std::uint8_t>(record * 16));
        all += Of(data);
        const Bytes frame = Frame(static_cast<float>(record + 1), data);
        ASSERT_TRUE(line_->Write(frame));
        EXPECT_EQ(line_->Read(frame.size() + 1), frame + "R") << "record " << record + 1;
    }
    ASSERT_TRUE(line_->Write(wire::kReadRequest));
    // The reply is the 4-byte start marker, all 256 bytes and the end marker.
    EXPECT_EQ(line_->Read(4 + 256 + 4), Text(wire::kReadBackStart) + all + "CCDD");
    const std::vector<std::uint8_t> image = target_->Report().Image();
    EXPECT_EQ(Bytes(image.begin(), image.end()), all);
}

// ---------------------------------------------------------------------------------------------
// Power-up

class SimPowerUpTest : public SimSessionTest { };

TEST_F(SimPowerUpTest, SilentAndDeafUntilPoweredUp)
{
    sim::SimOptions options = FastOptions();
    options.waitForPowerUp = true;
    ASSERT_TRUE(Start(options));

    // 150 ms is three sync intervals with no sync.
    EXPECT_EQ(line_->Collect(150), "");
    // What arrives before power-up is lost: it neither acknowledges nor erases.
    ASSERT_TRUE(line_->Write(kAck + Text(wire::kEraseCommand)));
    // 14 is the 10-byte acknowledgement plus the 4-byte erase command: the target read them while
    // it was unpowered.
    ASSERT_TRUE(target_->WaitFor([](const sim::SimReport& r) { return r.bytesReceived == 14; }, kReplyTimeoutMs));
    EXPECT_EQ(line_->Collect(100), "");

    target_->PowerUp();
    // After PowerUp the syncs start, as they do at the start of a session.
    EXPECT_EQ(line_->Read(2 * kSync.size()), kSync + kSync);
    ASSERT_TRUE(Handshake(*line_));
    EXPECT_EQ(line_->Collect(100), "");

    const sim::SimReport report = target_->Report();
    EXPECT_EQ(report.acknowledgements, 1);
    EXPECT_EQ(report.eraseCommands, 0);
}

TEST_F(SimPowerUpTest, PowerUpDelayHoldsTheFirstSyncBack)
{
    sim::SimOptions options = FastOptions();
    // The time is taken before Start, so the delay is measured from the start of the whole setup.
    options.powerUpDelayMs = 200;
    const auto started = Clock::now();
    ASSERT_TRUE(Start(options));
    EXPECT_EQ(line_->ReadThrough(kSync), kSync);
    // The first sync cannot arrive before the power-up delay has passed.
    EXPECT_GE(Clock::now() - started, milliseconds(options.powerUpDelayMs));
}

// ---------------------------------------------------------------------------------------------
// Stopping

class SimStopTest : public SimSessionTest { };

TEST_F(SimStopTest, StopHangsUpTheLoadersLineAndIsIdempotent)
{
    ASSERT_TRUE(Start(FastOptions()));
    ASSERT_TRUE(Handshake(*line_));

    target_->Stop();
    pollfd fd { line_->Fd(), POLLIN, 0 };
    ASSERT_EQ(::poll(&fd, 1, kReplyTimeoutMs), 1);
    // With the target stopped, the loader's end reports a hang-up through poll.
    EXPECT_NE(fd.revents & POLLHUP, 0);

    // A second Stop leaves the counters as they were: one acknowledgement and one ready byte.
    target_->Stop();
    EXPECT_EQ(target_->Report().acknowledgements, 1);
    EXPECT_TRUE(target_->WaitFor([](const sim::SimReport& r) { return r.readyBytesSent == 1; }, 0));
}

TEST_F(SimStopTest, NobodyOnTheLineIsNoHangUpForTheTarget)
{
    ASSERT_TRUE(Start(FastOptions()));
    // The loader goes away and comes back: the target keeps syncing throughout.
    line_->Close();
    const int syncs = target_->Report().syncsSent;
    // At least three more syncs must be sent while no loader holds the line.
    ASSERT_TRUE(target_->WaitFor([&](const sim::SimReport& r) { return r.syncsSent >= syncs + 3; }, kReplyTimeoutMs));
    // A new line is opened on the same path, and a fresh handshake succeeds.
    line_.emplace(target_->LoaderPath());
    ASSERT_TRUE(line_->IsOpen());
    EXPECT_TRUE(Handshake(*line_));
}

TEST(SimTargetLifecycle, StartTwiceFailsAndUnstartedTargetStopsQuietly)
{
    sim::SimTarget unstarted(FastOptions());
    // A target that was never started has an empty loader path, and stopping it does nothing
    // visible.
    EXPECT_EQ(unstarted.LoaderPath(), "");
    unstarted.Stop();

    sim::SimTarget target(FastOptions());
    ASSERT_TRUE(target.Start());
    EXPECT_TRUE(target.LoaderPath().starts_with("/dev/pts/"));
    // A second Start on a running target fails.
    EXPECT_FALSE(target.Start());

    sim::SimOptions missing = FastOptions();
    missing.devicePath = "/nonexistent/ttyDK4xx";
    sim::SimTarget noDevice(missing);
    // Start fails when the device path does not exist.
    EXPECT_FALSE(noDevice.Start());
}

// Each case brings the target into a long wait; Stop() must cut it short.
struct LongWait {
    const char* name;
    // Sets the options that put the target into its long wait.
    void (*configure)(sim::SimOptions&);
    // Returns once the target is in the wait.
    ::testing::AssertionResult (*enter)(SlaveLine&, const sim::SimTarget&);
};

void PrintTo(const LongWait& w, std::ostream* out)
{
    *out << w.name;
}

// The wait is four times the allowed stop time, so a Stop that waits it out fails the test.
constexpr int kLongMs = 20'000;
constexpr int kStopBoundMs = 5'000;

::testing::AssertionResult Reached(bool reached, const char* what)
{
    if (reached)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "never reached: " << what;
}

const LongWait kLongWaits[] = {
    { "WaitingForPowerUp", [](sim::SimOptions& o) { o.waitForPowerUp = true; },
        [](SlaveLine&, const sim::SimTarget&) { return ::testing::AssertionSuccess(); } },
    { "BetweenSyncs", [](sim::SimOptions& o) { o.syncIntervalMs = kLongMs; },
        [](SlaveLine& line, const sim::SimTarget&) { return Reached(line.Read(10) == kSync, "the first sync"); } },
    { "Erasing", [](sim::SimOptions& o) { o.eraseDelayMs = kLongMs; },
        [](SlaveLine& line, const sim::SimTarget& target) {
            if (auto ok = Handshake(line); !ok)
                return ok;
            // The write's result is not checked; the erase count confirms that the command
            // arrived.
            line.Write(wire::kEraseCommand);
            return Reached(
                target.WaitFor([](const sim::SimReport& r) { return r.eraseCommands == 1; }, kReplyTimeoutMs),
                "the erase");
        } },
    { "LateReady",
        [](sim::SimOptions& o) {
            // Only the first ready byte is late, and it is held for kLongMs.
            o.faults.lateReadyCount = 1;
            o.faults.lateReadyMs = kLongMs;
        },
        [](SlaveLine& line, const sim::SimTarget& target) {
            line.ReadThrough(kSync);
            line.Write(wire::kAcknowledgement);
            return Reached(
                target.WaitFor([](const sim::SimReport& r) { return r.acknowledgements == 1; }, kReplyTimeoutMs),
                "the acknowledgement");
        } },
    // At 1 baud the first byte of the sync is on the line for ten seconds.
    { "PacedOutput", [](sim::SimOptions& o) { o.baud = 1; },
        [](SlaveLine&, const sim::SimTarget& target) {
            // One sync counted means the target is pacing its first sync out at 10 s per byte.
            return Reached(target.WaitFor([](const sim::SimReport& r) { return r.syncsSent == 1; }, kReplyTimeoutMs),
                "the first sync");
        } },
    { "SilentForGood", [](sim::SimOptions& o) { o.faults.stopAfterFrames = 1; },
        [](SlaveLine& line, const sim::SimTarget& target) {
            if (auto ok = Handshake(line); !ok)
                return ok;
            line.Write(Frame(1.0f, Counting(0)));
            return Reached(
                target.WaitFor([](const sim::SimReport& r) { return r.framesReceived == 1; }, kReplyTimeoutMs),
                "the frame");
        } },
};

class SimStopInterruptsTest : public SimSessionTest, public ::testing::WithParamInterface<LongWait> { };

TEST_P(SimStopInterruptsTest, StopReturnsPromptly)
{
    sim::SimOptions options = FastOptions();
    GetParam().configure(options);
    ASSERT_TRUE(Start(options));
    ASSERT_TRUE(GetParam().enter(*line_, *target_));

    // Stop() runs aside so that a target stuck in its wait fails the test instead of hanging it.
    auto stopped = std::make_shared<std::promise<void>>();
    std::future<void> done = stopped->get_future();
    sim::SimTarget* target = target_.get();
    // The thread is detached, so a stuck Stop cannot block the test from ending.
    std::thread([target, stopped] {
        target->Stop();
        stopped->set_value();
    }).detach();
    if (done.wait_for(milliseconds(kStopBoundMs)) != std::future_status::ready) {
        // Still in use by the stopper: leaked rather than destroyed under its feet.
        [[maybe_unused]] sim::SimTarget* leaked = target_.release();
        FAIL() << "Stop() did not return within " << kStopBoundMs << " ms";
    }
}

// Each wait from kLongWaits becomes an instance named after it.
INSTANTIATE_TEST_SUITE_P(Waits, SimStopInterruptsTest, ::testing::ValuesIn(kLongWaits),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SimStopTest, StopReturnsWhileTheLoaderReadsNothing)
{
    ASSERT_TRUE(Start(FastOptions()));
    ASSERT_TRUE(Handshake(*line_));
    // Frames whose echoes nobody reads fill the line towards the loader until the target
    // can write no more, and then the line towards the target.
    const Bytes frame = Frame(1.0f, Counting(0));
    Bytes burst;
    for (int i = 0; i < 256; ++i)
        burst += frame;
    for (int i = 0; i < 64; ++i) {
        pollfd fd { line_->Fd(), POLLOUT, 0 };
        // If the line takes nothing for 200 ms, both directions are full.
        if (::poll(&fd, 1, 200) != 1)
            break; // the target has stopped taking input
        // A partial write is fine here; the aim is only to fill the line.
        if (::write(line_->Fd(), burst.data(), burst.size()) < 0 && errno != EAGAIN)
            break;
    }
    const auto before = Clock::now();
    target_->Stop();
    // Stop must return within the bound even with both directions full.
    EXPECT_LT(Clock::now() - before, milliseconds(kStopBoundMs));
}

} // namespace
} // namespace simtest
