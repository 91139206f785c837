/*
 * Tests CComPort against a pseudo-terminal pair, with PtyPair's master side playing the target and
 * the port holding the slave. The fixture calls Create, Open and Setup in that order before each
 * test. The tests cover read timing (bytes already waiting come back at once, otherwise pieces are
 * collected up to the count under one deadline), byte transparency, raw line settings, purge on
 * open, exclusive locking, descriptor accounting and the handling of a vanished device. LateSender
 * and Trickle feed bytes from their own threads and join them in their destructors, so neither
 * thread outlives the PtyPair it references. Parameterised cases check the COMn-to-device mapping.
 */
#include "support/Descriptors.h"
#include "serial/ComPort.h"
#include "serial/PortText.h"
#include "support/PtyPair.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>

#include <sys/ioctl.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <numeric>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Uses the steady clock, so a wall-clock change during a test cannot distort the elapsed time.
long long MillisecondsSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Sends bytes as the target after a while, unless the test no longer needs them by then.
class LateSender {
public:
    // The thread starts in the initializer list, but m_thread is declared last, so the mutex,
    // condition variable and flag are constructed before the thread touches them.
    LateSender(const PtyPair& pty, std::string bytes, std::chrono::milliseconds after)
        : m_thread([this, &pty, bytes = std::move(bytes), after] {
            std::unique_lock lock(m_mutex);
            // wait_for returns false only when `after` ran out with m_cancelled still false, so
            // the bytes are sent only then. The predicate also covers a Cancel that ran before the
            // wait began.
            if (!m_wake.wait_for(lock, after, [this] { return m_cancelled; }))
                pty.Send(bytes);
        })
    {
    }
    ~LateSender() { Cancel(); }

    // The flag is set under the mutex so the waiting thread cannot miss it between its predicate
    // check and its sleep. The joinable test lets the destructor's second call do nothing.
    void Cancel()
    {
        {
            std::lock_guard lock(m_mutex);
            m_cancelled = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_cancelled = false;
    std::thread m_thread;
};

// Sends one 'x' after every interval until stopped (at most 200).
class Trickle {
public:
    Trickle(const PtyPair& pty, std::chrono::milliseconds interval)
        : m_thread([this, &pty, interval] {
            // m_stop is checked only before each sleep, so Stop can wait up to one interval plus
            // one send. The 200 cap ends the thread by itself: at 25 ms that is about 5 s.
            for (int sent = 0; sent < 200 && !m_stop; ++sent) {
                std::this_thread::sleep_for(interval);
                pty.Send("x");
            }
        })
    {
    }
    ~Trickle() { Stop(); }

    void Stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    // Atomic because the test thread writes it and the sender thread reads it without a lock.
    std::atomic<bool> m_stop { false };
    std::thread m_thread;
};

class ComPortTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(pty.Ok());
        ASSERT_TRUE(port.Create());
        ASSERT_TRUE(port.Open(pty.SlavePath()));
        ASSERT_TRUE(port.Setup(38400, 0, 0));
    }

    // Sends as the target and waits until the port's side of the line holds all of it.
    void SendWhole(std::string_view bytes)
    {
        ASSERT_TRUE(pty.SendWhole(bytes)) << "the bytes never reached the port's side";
    }

    // Declared before port, so port is destroyed first and closes before the pair goes away.
    PtyPair pty;
    CComPort port;
};

TEST_F(ComPortTest, WaitingBytesComeBackAtOnceEvenWhenFewerThanAsked)
{
    // Ten bytes wait before the read starts; the 14 late ones would bring a read that waited for
    // its count to exactly 24.
    ASSERT_NO_FATAL_FAILURE(SendWhole("0123456789"));
    // A read that waited for the whole count instead would take these too.
    LateSender late(pty, "ABCDEFGHIJKLMN", std::chrono::seconds(2));
    std::array<std::uint8_t, 24> buffer {};
    const auto got = port.Read(buffer, 30000);
    // Cancelled at once so the late bytes are never sent when the read returned early, as
    // expected.
    late.Cancel();
    EXPECT_EQ(got, 10);
    EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + 10), "0123456789");
}

TEST_F(ComPortTest, WithNothingWaitingReadCollectsPiecesUntilCountIsReached)
{
    // Four 6-byte pieces 30 ms apart fill the 24-byte buffer after about 120 ms, well inside the
    // 5000 ms timeout.
    std::thread target([&] {
        for (int piece = 0; piece < 4; ++piece) {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            pty.Send("abcdef");
        }
    });
    std::array<std::uint8_t, 24> buffer {};
    const auto got = port.Read(buffer, 5000);
    target.join();
    EXPECT_EQ(got, 24);
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()), "abcdefabcdefabcdefabcdef");
}

TEST_F(ComPortTest, SilentLineTimesOutWithNothing)
{
    std::array<std::uint8_t, 1> byte {};
    const auto start = Clock::now();
    EXPECT_EQ(port.Read(byte, 100), 0);
    // A zero timeout must also return 0 on a silent line.
    EXPECT_EQ(port.Read(byte, 0), 0);
    EXPECT_FALSE(port.IsLost());
    EXPECT_LT(MillisecondsSince(start), 10000) << "a silent line must end the read, not hang it";
}

TEST_F(ComPortTest, PartialArrivalKeepsTheReadsOneDeadline)
{
    // One byte every 25 ms, far more than the read asks for. A read that ended with its first
    // byte would hold one; a read whose deadline began anew with every byte would fill up.
    Trickle trickle(pty, std::chrono::milliseconds(25));
    std::array<std::uint8_t, 24> buffer {};
    // 300 ms at one byte per 25 ms gives about 12 bytes. A deadline that restarted with each byte
    // would never see 300 ms of silence and would fill all 24.
    const auto got = port.Read(buffer, 300);
    trickle.Stop();
    EXPECT_GE(got, 2) << "the read went on after the first byte";
    EXPECT_LT(got, 24) << "the read ended at its one deadline";
    EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + got), std::string(static_cast<std::size_t>(got), 'x'));
}

TEST_F(ComPortTest, AllByteValuesPassUnchangedBothWays)
{
    std::vector<std::uint8_t> all(256);
    std::iota(all.begin(), all.end(), 0);

    ASSERT_TRUE(port.Write(all));
    EXPECT_EQ(pty.Receive(256, 2000), all);

    pty.Send(all);
    std::vector<std::uint8_t> received(256);
    std::int32_t got = 0;
    // Each try reads into the rest of the buffer from offset `got`, so pieces append. At most 20
    // tries of 200 ms each.
    for (int tries = 0; tries < 20 && got < 256; ++tries)
        got += port.Read(std::span(received).subspan(static_cast<std::size_t>(got)), 200);
    EXPECT_EQ(got, 256);
    EXPECT_EQ(received, all);
}

TEST_F(ComPortTest, SetupLeavesTheLineRaw)
{
    // Start from a cooked line, as a terminal program may leave it.
    termios settings {};
    ASSERT_EQ(::tcgetattr(pty.SlaveFd(), &settings), 0);
    // Cooked flags and 9600 baud are set first, so the checks below show that Setup changed them
    // and did not merely find them that way.
    settings.c_iflag |= IXON | ICRNL;
    settings.c_oflag |= OPOST;
    settings.c_lflag |= ICANON | ECHO | ISIG;
    settings.c_cflag |= PARENB;
    cfsetospeed(&settings, B9600);
    ASSERT_EQ(::tcsetattr(pty.SlaveFd(), TCSANOW, &settings), 0);

    ASSERT_TRUE(port.Setup(38400, 0, 0));
    ASSERT_EQ(::tcgetattr(pty.SlaveFd(), &settings), 0);
    EXPECT_EQ(settings.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(settings.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_EQ(settings.c_iflag & (IXON | IXOFF | ICRNL | ISTRIP | PARMRK), 0u);
    EXPECT_EQ(settings.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(settings.c_oflag & OPOST, 0u);
    EXPECT_EQ(cfgetospeed(&settings), static_cast<speed_t>(B38400));
}

TEST_F(ComPortTest, OpenPurgesWhatCameBefore)
{
    ASSERT_NO_FATAL_FAILURE(SendWhole("stale"));
    ASSERT_TRUE(port.Close());
    ASSERT_TRUE(port.Open(pty.SlavePath()));
    // Waiting reports what is still queued on the port's side; the reopen must have emptied it.
    EXPECT_EQ(pty.Waiting(), 0u) << "the bytes from before the open are still there";
    // What comes after the open is read, and nothing from before it.
    ASSERT_NO_FATAL_FAILURE(SendWhole("fresh"));
    std::array<std::uint8_t, 8> buffer {};
    const std::int32_t got = port.Read(buffer, 1000);
    EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + got), "fresh");
}

TEST_F(ComPortTest, SecondOpenOfAHeldDeviceFailsAsBusyUntilReleased)
{
    CComPort second;
    ASSERT_TRUE(second.Create());
    EXPECT_FALSE(second.Open(pty.SlavePath()));
    EXPECT_EQ(second.LastError(), PortError::Busy);

    // Another program asking for the lock is refused too, root included.
    const int other = ::open(pty.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (other >= 0) {
        EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0);
        ::close(other);
    }

    // Once the first port has closed, the same device opens again.
    port.Close();
    EXPECT_TRUE(second.Open(pty.SlavePath()));
}

TEST_F(ComPortTest, ManyReopenCyclesHoldExactlyOneDescriptor)
{
    // Closing and destroying before the baseline is taken leaves the port's descriptor out of
    // `before`.
    port.Close();
    port.Destroy();
    const int before = OpenDescriptorCount();
    for (int cycle = 0; cycle < 50; ++cycle) {
        port.Close();
        port.Destroy();
        ASSERT_TRUE(port.Create());
        ASSERT_TRUE(port.Open(pty.SlavePath()));
        ASSERT_TRUE(port.Setup(38400, 0, 0));
        // Exactly one descriptor per open port after every cycle: 50 cycles with one leak each
        // would end at before + 50.
        ASSERT_EQ(OpenDescriptorCount(), before + 1);
    }
    // Repeated Close and Destroy must not close anything further.
    port.Close();
    port.Close();
    port.Destroy();
    port.Destroy();
    EXPECT_EQ(OpenDescriptorCount(), before);
}

TEST_F(ComPortTest, VanishedDeviceIsNoticedAndRemembered)
{
    pty.HangUp();
    std::array<std::uint8_t, 24> buffer {};
    EXPECT_EQ(port.Read(buffer, 5000), 0);
    EXPECT_TRUE(port.IsLost());
    const auto start = Clock::now();
    // 1000 reads of 100 ms would take 100 s if each waited; the 5 s bound shows they return at
    // once.
    for (int i = 0; i < 1000; ++i)
        EXPECT_EQ(port.Read(buffer, 100), 0);
    EXPECT_LT(MillisecondsSince(start), 5000) << "reads on a lost port must not wait";
    EXPECT_FALSE(port.Write(buffer));
    EXPECT_TRUE(port.Close());
}

TEST(ComPortOpen, BadPortsFailCleanly)
{
    CComPort port;
    ASSERT_TRUE(port.Create());
    // The integer overload: port number 0 is refused as InvalidPort.
    EXPECT_FALSE(port.Open(0));
    EXPECT_EQ(port.LastError(), PortError::InvalidPort);
    EXPECT_FALSE(port.Open(-3));
    EXPECT_FALSE(port.Open(std::string("/dev/no-such-serial-device")));
    EXPECT_EQ(port.LastError(), PortError::NoSuchDevice);

    char name[] = "/tmp/dk4xx-not-a-tty-XXXXXX";
    // mkstemp makes a regular file, which exists but is no terminal.
    const int fd = ::mkstemp(name);
    ASSERT_GE(fd, 0);
    ::close(fd);
    EXPECT_FALSE(port.Open(std::string(name)));
    EXPECT_EQ(port.LastError(), PortError::NotATerminal);
    ::unlink(name);

    // After every failed open the port behaves as not open.
    EXPECT_FALSE(port.IsOpen());
    EXPECT_FALSE(port.Setup(38400, 0, 0));
    std::array<std::uint8_t, 4> buffer {};
    EXPECT_EQ(port.Read(buffer, 10), 0);
    EXPECT_FALSE(port.Write(buffer));
}

TEST(ComPortOpen, CloseAndDestroyAreSafeInEveryState)
{
    const int before = OpenDescriptorCount();
    CComPort never;
    EXPECT_TRUE(never.Close());
    never.Destroy();
    never.Destroy();
    EXPECT_EQ(OpenDescriptorCount(), before);

    PtyPair pty;
    ASSERT_TRUE(pty.Ok());
    auto port = std::make_unique<CComPort>();
    ASSERT_TRUE(port->Create());
    ASSERT_TRUE(port->Open(pty.SlavePath()));
    const int open = OpenDescriptorCount();
    port->Close();
    EXPECT_EQ(OpenDescriptorCount(), open - 1);
    // The lowest free numbers, the port's old one among them, now belong to other files. A second
    // close of the port's number would take one of them away.
    std::vector<UniqueFd> others;
    // POSIX open returns the lowest free descriptor, so the port's old number goes to one of these
    // four.
    for (int i = 0; i < 4; ++i)
        others.emplace_back(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    port->Destroy();
    port.reset();
    for (const UniqueFd& other : others)
        EXPECT_NE(::fcntl(other.Get(), F_GETFD), -1) << "descriptor " << other.Get() << " was closed by the port";
}

TEST(ComPortOpen, UnsupportedLineSettingsAreRefused)
{
    PtyPair pty;
    ASSERT_TRUE(pty.Ok());
    CComPort port;
    // Open here is called without Create.
    ASSERT_TRUE(port.Open(pty.SlavePath()));
    // 12345 is no supported baud rate, and 7 in the second argument is refused. Afterwards
    // LastError is Unsupported, and a valid Setup still succeeds.
    EXPECT_FALSE(port.Setup(12345, 0, 0));
    EXPECT_FALSE(port.Setup(38400, 7, 0));
    EXPECT_EQ(port.LastError(), PortError::Unsupported);
    EXPECT_TRUE(port.Setup(38400, 0, 0));
}

struct PortTextCase {
    const char* text;
    const char* path;
};

class PortTextTest : public ::testing::TestWithParam<PortTextCase> { };

TEST_P(PortTextTest, NamesTheDevice)
{
    EXPECT_EQ(PortPathFromCommandLine(GetParam().text), GetParam().path);
}

// COMn maps to /dev/ttyS(n-1), in either letter case, and device paths pass through unchanged. A
// zero, negative, non-numeric, missing or trailing-text number, empty text and other prefixes give
// "".
INSTANTIATE_TEST_SUITE_P(Texts, PortTextTest,
    ::testing::Values(PortTextCase { "COM1", "/dev/ttyS0" }, PortTextCase { "COM12", "/dev/ttyS11" },
        PortTextCase { "com3", "/dev/ttyS2" }, PortTextCase { "/dev/ttyUSB0", "/dev/ttyUSB0" },
        PortTextCase { "COM0", "" }, PortTextCase { "COM-1", "" }, PortTextCase { "COMx", "" },
        PortTextCase { "COM", "" }, PortTextCase { "", "" }, PortTextCase { "LPT1", "" },
        PortTextCase { "COM1x", "" }));

} // namespace
