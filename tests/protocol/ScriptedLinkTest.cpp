// The link primitives against a scripted far end: the test writes exactly the bytes a target
// would send and reads what the loader wrote.
#include "protocol/TargetLink.h"
#include "support/PtyPair.h"
#include "support/TestName.h"
#include "support/WaitBound.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

namespace {

class ScriptedLinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(pty.Ok());
        ASSERT_TRUE(link.port.Create());
        ASSERT_TRUE(link.port.Open(pty.SlavePath()));
        ASSERT_TRUE(link.port.Setup(wire::kBaudRate, wire::kParityNone, wire::kOneStopBit));
        link.waitHook = WaitsUntilBound(std::chrono::seconds(30));
    }

    PtyPair pty;
    LinkState link;
};

TEST_F(ScriptedLinkTest, ReadyPollTakesOneByteAtATime)
{
    pty.Send("xR");
    EXPECT_EQ(WaitReady(link), ReadyResult::NotReady) << "the stray byte is consumed first";
    EXPECT_EQ(WaitReady(link), ReadyResult::Ready);
    EXPECT_EQ(WaitReady(link), ReadyResult::NotReady) << "silent line";
}

struct ScanCase {
    const char* name;
    std::string line;
    ReplyResult sync; // WaitSync's result; it has no read limit, so a silent line ends by the hook
    // WaitEraseReply's result on the line without its syncs, with a limit of a few reads more than
    // that line
    ReplyResult erase;
};

// The line with every whole sync taken out: a sync during the erase is a restart, not noise.
std::string WithoutSyncs(std::string line)
{
    for (std::size_t at; (at = line.find(wire::kSync)) != std::string::npos;)
        line.erase(at, wire::kSync.size());
    return line;
}

constexpr ReplyLimits kShortEraseWait { wire::kEraseReplyReadLimit, std::chrono::milliseconds(300) };

class ReplyScannerTest : public ScriptedLinkTest, public ::testing::WithParamInterface<ScanCase> { };

TEST_P(ReplyScannerTest, FindsOrRefusesThePattern)
{
    const ScanCase& c = GetParam();
    // Every byte of the line is one read, and the hook is asked before each; a few reads more
    // than the line holds are silent ones, which end the scan. The whole line waits before the
    // scan starts, so the silent reads come only after it.
    const auto reads = static_cast<std::uint32_t>(c.line.size() + 2);
    std::uint32_t asked = 0;
    link.waitHook = [&] { return ++asked <= reads; };
    ASSERT_TRUE(pty.SendWhole(c.line));
    EXPECT_EQ(WaitSync(link), c.sync) << c.name;
    asked = 0;
    ASSERT_TRUE(link.port.Close());
    ASSERT_TRUE(link.port.Open(pty.SlavePath()));
    const std::string eraseLine = WithoutSyncs(c.line);
    const auto eraseReads = static_cast<std::uint32_t>(eraseLine.size() + 2);
    ASSERT_TRUE(pty.SendWhole(eraseLine));
    EXPECT_EQ(WaitEraseReply(link, ReplyLimits { eraseReads, std::chrono::seconds(5) }), c.erase) << c.name;
}

const std::string kSync(wire::kSync);
const std::string kReply(wire::kEraseReply);

INSTANTIATE_TEST_SUITE_P(Lines, ReplyScannerTest,
    ::testing::Values(ScanCase { "exact", kSync + kReply, ReplyResult::Found, ReplyResult::Found },
        ScanCase {
            "noise without first bytes", "x7q!" + kSync + "zz" + kReply, ReplyResult::Found, ReplyResult::Found },
        ScanCase { "stray E before the sync", "E" + kSync + "E" + kReply, ReplyResult::Found, ReplyResult::Found },
        // A failed head must not hide a pattern that begins inside it.
        ScanCase { "doubled first byte", "B" + kSync + "$" + kReply, ReplyResult::Found, ReplyResult::Found },
        ScanCase { "pattern starting at the head's last byte", "BUB" + kSync + "$*$" + kReply, ReplyResult::Found,
            ReplyResult::Found },
        // Nor a matched head: noise that looks like the start of the reply never costs the reply.
        ScanCase {
            "matched head before the pattern", "BU5" + kSync + "$*#" + kReply, ReplyResult::Found, ReplyResult::Found },
        ScanCase { "head and more before the pattern", "BU57$" + kSync + "$*#E" + kReply, ReplyResult::Found,
            ReplyResult::Found },
        // A wrong byte after a matched head, with no start of the pattern left in what was read.
        ScanCase {
            "wrong tail", "BU57$X*HHK" + kSync + "$*#EOX" + kReply, ReplyResult::WrongTail, ReplyResult::WrongTail },
        ScanCase { "wrong byte right after the head", "BU5x" + kSync + "$*#ERR" + kReply, ReplyResult::WrongTail,
            ReplyResult::WrongTail },
        ScanCase { "silent after a head", "BU5", ReplyResult::Cancelled, ReplyResult::NoReply }),
    [](const auto& info) { return TestName(info.param.name); });

TEST_F(ScriptedLinkTest, EraseReplyLimitCountsEveryReadAndIsAFailure)
{
    EXPECT_EQ(Erase(link, { .reads = 5 }), EraseResult::NoReply);
    EXPECT_EQ(pty.Receive(4, 1000), std::vector<std::uint8_t>({ 'X', 'E', 'R', 'A' }));
}

// The time limit holds however the target talks: bytes that are not the reply do not restart it,
// where a limit on silence alone would wait as long as they keep coming.
TEST_F(ScriptedLinkTest, EraseTimeLimitHoldsWhileTheTargetTalksOn)
{
    std::atomic<bool> erasing = true;
    std::thread chatter([&] {
        while (erasing) {
            pty.Send("x");
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    // Fails instead of hanging when the limit does not hold.
    link.waitHook = WaitsUntilBound(std::chrono::seconds(2));
    EXPECT_EQ(Erase(link, kShortEraseWait), EraseResult::NoReply);
    erasing = false;
    chatter.join();
}

// A target that restarted syncs again and again instead of erasing: the erase ends on the first
// whole sync. Only a whole sync counts, and a reply that came first stands.
TEST_F(ScriptedLinkTest, SyncDuringTheEraseMeansTheTargetRestarted)
{
    struct Case {
        std::string line;
        EraseResult result;
    };
    for (const Case& c : { Case { kSync + kSync, EraseResult::TargetRestarted },
             Case { "x7q!" + kSync, EraseResult::TargetRestarted },
             Case { "$*" + kSync + kReply, EraseResult::TargetRestarted },
             Case { kReply + kSync, EraseResult::Acknowledged },
             Case { "BU57$X*HHK" + kReply, EraseResult::Acknowledged }, Case { "BU57$X*HH", EraseResult::NoReply } }) {
        ASSERT_TRUE(link.port.Close());
        ASSERT_TRUE(link.port.Open(pty.SlavePath()));
        pty.Send(c.line);
        EXPECT_EQ(Erase(link, kShortEraseWait), c.result) << c.line;
        EXPECT_EQ(pty.Receive(4, 1000), std::vector<std::uint8_t>({ 'X', 'E', 'R', 'A' })) << c.line;
    }
}

TEST_F(ScriptedLinkTest, EraseAcknowledgedOrRefused)
{
    pty.Send("..." + kReply);
    EXPECT_EQ(Erase(link), EraseResult::Acknowledged);
    EXPECT_EQ(std::string(link.txFrame.begin(), link.txFrame.begin() + 4), "XERA");

    pty.Send("$*#NOK");
    EXPECT_EQ(Erase(link), EraseResult::Refused);
}

using Echo = std::function<std::vector<std::uint8_t>(std::vector<std::uint8_t>)>;

// A far end that answers each frame with a scripted echo, one frame per echo, and then leaves the
// line silent. After a short echo it keeps its next ready byte back until the loader's echo read
// has timed out, since the loader would otherwise take that byte as part of the echo: that wait is
// the scenario, a target that is late.
class EchoingTarget {
public:
    EchoingTarget(const PtyPair& pty, std::vector<Echo> echoes, std::size_t frameLength, int echoTimeoutMs)
        : m_thread([&pty, echoes = std::move(echoes), frameLength, echoTimeoutMs, this] {
            for (const auto& echo : echoes) {
                pty.Send("R");
                const auto frame = pty.Receive(frameLength, 500);
                if (frame.size() != frameLength)
                    return;
                m_frames.push_back(frame);
                const auto reply = echo(frame);
                pty.Send(reply);
                if (reply.size() < frame.size())
                    std::this_thread::sleep_for(std::chrono::milliseconds(echoTimeoutMs + 200));
            }
        })
    {
    }
    ~EchoingTarget()
    {
        if (m_thread.joinable())
            m_thread.join();
    }
    const std::vector<std::vector<std::uint8_t>>& Frames()
    {
        m_thread.join();
        return m_frames;
    }

private:
    std::vector<std::vector<std::uint8_t>> m_frames;
    std::thread m_thread;
};

std::vector<std::uint8_t> Same(std::vector<std::uint8_t> frame)
{
    return frame;
}

auto ChangedAt(std::size_t offset)
{
    return [offset](std::vector<std::uint8_t> frame) {
        frame[offset] ^= 0xFF;
        return frame;
    };
}

auto CutTo(std::size_t length)
{
    return [length](std::vector<std::uint8_t> frame) {
        frame.resize(length);
        return frame;
    };
}

std::array<std::uint8_t, 24> TestFrame()
{
    std::array<std::uint8_t, 24> frame { 'Z', 'D', 'A', 'T', 0x00, 0x00, 0x80, 0x3F };
    for (std::size_t i = 8; i < frame.size(); ++i)
        frame[i] = static_cast<std::uint8_t>(i * 11);
    return frame;
}

struct EchoCase {
    const char* name;
    Echo firstEcho;
    std::size_t framesSent; // 2: the first echo does not match, so the frame goes again
};

class RecordEchoTest : public ScriptedLinkTest, public ::testing::WithParamInterface<EchoCase> { };

TEST_P(RecordEchoTest, ResendsUntilTheComparedPartMatches)
{
    const auto frame = TestFrame();
    link.txFrame = frame;
    // An older echo that matches the frame must not make a short echo count as a match.
    std::copy(frame.begin(), frame.end(), link.echoBuffer.begin());
    link.frameEchoMs = 100; // keeps the short echo's wait short
    // Only as many ready bytes as the frame should need: a needless resend waits for one in vain.
    std::vector<Echo> echoes { GetParam().firstEcho };
    if (GetParam().framesSent == 2)
        echoes.push_back(Same);
    EchoingTarget target(pty, echoes, frame.size(), link.frameEchoMs);
    int asked = 0;
    link.waitHook = [&] { return ++asked < 50; };
    EXPECT_EQ(SendRecordFrame(link, link.txFrame), SendResult::Echoed);
    const auto& frames = target.Frames();
    ASSERT_EQ(frames.size(), GetParam().framesSent);
    for (const auto& sent : frames)
        EXPECT_EQ(sent, std::vector<std::uint8_t>(frame.begin(), frame.end())) << "a resend carries the same frame";
}

INSTANTIATE_TEST_SUITE_P(Echoes, RecordEchoTest,
    ::testing::Values(EchoCase { "good", Same, 1 }, EchoCase { "bad_record_number", ChangedAt(5), 2 },
        EchoCase { "bad_byte_at_10", ChangedAt(10), 2 }, EchoCase { "bad_byte_at_15", ChangedAt(15), 2 },
        EchoCase { "bad_byte_at_16_is_not_compared", ChangedAt(16), 1 },
        EchoCase { "bad_byte_at_23_is_not_compared", ChangedAt(23), 1 }, EchoCase { "short_echo", CutTo(12), 2 }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScriptedLinkTest, EchoThatBeganBeforeTheReadIsCollectedWhole)
{
    const auto frame = TestFrame();
    link.txFrame = frame;
    // The ready byte waits before the send, so the ready poll asks the hook once and takes it.
    ASSERT_TRUE(pty.SendWhole("R"));
    std::promise<void> readBegins;
    std::thread target([&pty = pty, &frame, began = readBegins.get_future()] {
        const auto received = pty.Receive(frame.size(), 3000);
        if (received.size() != frame.size())
            return;
        // The first part of the echo, then the rest once the loader's echo read has taken it.
        pty.Send(std::vector<std::uint8_t>(received.begin(), received.begin() + 8));
        if (began.wait_for(std::chrono::seconds(5)) == std::future_status::ready && pty.WaitUntilTaken())
            pty.Send(std::vector<std::uint8_t>(received.begin() + 8, received.end()));
    });
    // The echo read asks the hook second, before it reads: by then the first part is waiting.
    int asked = 0;
    link.waitHook = [&] {
        if (++asked == 2) {
            EXPECT_TRUE(pty.WaitUntilWaiting(8));
            readBegins.set_value();
        }
        return asked < 50;
    };
    EXPECT_EQ(SendRecordFrame(link, link.txFrame), SendResult::Echoed);
    target.join();
}

TEST_F(ScriptedLinkTest, EndOfLoadWordMustComeBackWhole)
{
    const std::string word(wire::kEndOfLoadWord);
    std::array<std::uint8_t, 4> bytes {};
    std::copy(word.begin(), word.end(), bytes.begin());
    EchoingTarget target(pty, { ChangedAt(0), ChangedAt(3), Same }, 4, wire::kVerifiedEchoMs);
    EXPECT_EQ(SendVerified(link, bytes), SendResult::Echoed);
    EXPECT_EQ(target.Frames().size(), 3u);
}

TEST_F(ScriptedLinkTest, LongReadsAskTheHookBetweenShortSlices)
{
    int asked = 0;
    link.waitHook = [&] { return ++asked < 1000; };
    std::array<std::uint8_t, 24> buffer {};
    // Once before it waits, then after each slice of at most 100 ms but the last.
    const TargetRead read = ReadFromTarget(link, buffer, 400);
    EXPECT_EQ(read.count, 0);
    EXPECT_EQ(read.stop, LinkStop::None) << asked;
    EXPECT_GE(asked, 4);

    ASSERT_TRUE(pty.SendWhole("abc"));
    EXPECT_EQ(ReadFromTarget(link, buffer, 5000).count, 3) << "slicing keeps what a read returns";
}

TEST_F(ScriptedLinkTest, HookStopsEveryWaitWithoutSettingFlags)
{
    // Each wait runs one slice, then the hook stops it.
    int asked = 0;
    link.waitHook = [&] { return ++asked < 2; };
    EXPECT_EQ(Connect(link), ConnectResult::Cancelled);
    EXPECT_EQ(asked, 2);

    asked = 0;
    EXPECT_EQ(Erase(link), EraseResult::Cancelled);
    EXPECT_EQ(pty.Receive(4, 1000).size(), 4u) << "the erase command went out before the wait";

    asked = 0;
    EXPECT_EQ(SendRecordFrame(link, link.txFrame), SendResult::Cancelled);
    EXPECT_TRUE(pty.Receive(1, 50).empty()) << "nothing is written before the target is ready";

    // Cancelled during the echo read of a frame the target took: the ready byte waits, so the
    // ready poll asks once, and the echo read's second question stops it.
    ASSERT_TRUE(pty.SendWhole("R"));
    asked = 0;
    link.waitHook = [&] { return ++asked < 3; };
    EXPECT_EQ(SendRecordFrame(link, link.txFrame), SendResult::Cancelled);
    EXPECT_EQ(pty.Receive(24, 1000).size(), 24u) << "the frame went out before the echo wait";
}

TEST_F(ScriptedLinkTest, LostPortEndsTheWaitWithItsOwnResult)
{
    // The far end goes away while the sync is awaited, after the wait's first slice.
    int asked = 0;
    link.waitHook = [&] {
        if (++asked == 2)
            pty.HangUp();
        return asked < 50;
    };
    EXPECT_EQ(Connect(link), ConnectResult::PortLost);
    EXPECT_EQ(asked, 2) << "the wait ended as soon as the port was gone";
    EXPECT_EQ(WaitReady(link), ReadyResult::PortLost);
    EXPECT_EQ(Erase(link), EraseResult::PortLost);
}

} // namespace
