#include "serial/ComPort.h"
#include "serial/PortText.h"
#include "support/PtyPair.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>

#include <chrono>
#include <cstdio>
#include <numeric>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

int OpenDescriptorCount()
{
    int count = 0;
    if (DIR* dir = ::opendir("/proc/self/fd")) {
        while (::readdir(dir) != nullptr)
            ++count;
        ::closedir(dir);
    }
    return count;
}

long long MillisecondsSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

class ComPortTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(pty.Ok());
        ASSERT_TRUE(port.Create());
        ASSERT_TRUE(port.Open(pty.SlavePath()));
        ASSERT_TRUE(port.Setup(38400, 0, 0));
    }

    PtyPair pty;
    CComPort port;
};

TEST_F(ComPortTest, WaitingBytesComeBackAtOnceEvenWhenFewerThanAsked)
{
    pty.Send("0123456789");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::array<std::uint8_t, 24> buffer {};
    EXPECT_EQ(port.Read(buffer, 5000), 10);
    EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + 10), "0123456789");
}

TEST_F(ComPortTest, WithNothingWaitingReadCollectsPiecesUntilCountIsReached)
{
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
    EXPECT_GE(MillisecondsSince(start), 95);
    EXPECT_EQ(port.Read(byte, 0), 0);
    EXPECT_FALSE(port.IsLost());
}

TEST_F(ComPortTest, PartialArrivalKeepsTheReadsOneDeadline)
{
    std::thread target([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        pty.Send("xy");
    });
    std::array<std::uint8_t, 24> buffer {};
    EXPECT_EQ(port.Read(buffer, 300), 2);
    target.join();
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
    pty.Send("stale");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(port.Close());
    ASSERT_TRUE(port.Open(pty.SlavePath()));
    std::array<std::uint8_t, 8> buffer {};
    EXPECT_EQ(port.Read(buffer, 50), 0);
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

    port.Close();
    EXPECT_TRUE(second.Open(pty.SlavePath()));
}

TEST_F(ComPortTest, ManyReopenCyclesHoldExactlyOneDescriptor)
{
    port.Close();
    port.Destroy();
    const int before = OpenDescriptorCount();
    for (int cycle = 0; cycle < 50; ++cycle) {
        port.Close();
        port.Destroy();
        ASSERT_TRUE(port.Create());
        ASSERT_TRUE(port.Open(pty.SlavePath()));
        ASSERT_TRUE(port.Setup(38400, 0, 0));
        ASSERT_EQ(OpenDescriptorCount(), before + 1);
    }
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
    EXPECT_FALSE(port.Open(0));
    EXPECT_EQ(port.LastError(), PortError::InvalidPort);
    EXPECT_FALSE(port.Open(-3));
    EXPECT_FALSE(port.Open(std::string("/dev/no-such-serial-device")));
    EXPECT_EQ(port.LastError(), PortError::NoSuchDevice);

    char name[] = "/tmp/dk4xx-not-a-tty-XXXXXX";
    const int fd = ::mkstemp(name);
    ASSERT_GE(fd, 0);
    ::close(fd);
    EXPECT_FALSE(port.Open(std::string(name)));
    EXPECT_EQ(port.LastError(), PortError::NotATerminal);
    ::unlink(name);

    EXPECT_FALSE(port.IsOpen());
    EXPECT_FALSE(port.Setup(38400, 0, 0));
    std::array<std::uint8_t, 4> buffer {};
    EXPECT_EQ(port.Read(buffer, 10), 0);
    EXPECT_FALSE(port.Write(buffer));
}

TEST(ComPortOpen, CloseAndDestroyAreSafeInEveryState)
{
    CComPort never;
    EXPECT_TRUE(never.Close());
    never.Destroy();
    never.Destroy();

    PtyPair pty;
    ASSERT_TRUE(pty.Ok());
    auto port = std::make_unique<CComPort>();
    ASSERT_TRUE(port->Create());
    ASSERT_TRUE(port->Open(pty.SlavePath()));
    port->Close();
    port->Destroy();
    port.reset(); // the destructor after a Close and Destroy closes nothing twice
    SUCCEED();
}

TEST(ComPortOpen, UnsupportedLineSettingsAreRefused)
{
    PtyPair pty;
    ASSERT_TRUE(pty.Ok());
    CComPort port;
    ASSERT_TRUE(port.Open(pty.SlavePath()));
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
    EXPECT_EQ(PortPathFromText(GetParam().text), GetParam().path);
}

INSTANTIATE_TEST_SUITE_P(Texts, PortTextTest,
    ::testing::Values(PortTextCase { "COM1", "/dev/ttyS0" }, PortTextCase { "COM12", "/dev/ttyS11" },
        PortTextCase { "com3", "/dev/ttyS2" }, PortTextCase { "/dev/ttyUSB0", "/dev/ttyUSB0" },
        PortTextCase { "COM0", "" }, PortTextCase { "COM-1", "" }, PortTextCase { "COMx", "" },
        PortTextCase { "COM", "" }, PortTextCase { "", "" }, PortTextCase { "LPT1", "" },
        PortTextCase { "COM1x", "" }));

} // namespace
