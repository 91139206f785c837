// Lowering a USB serial adapter's latency while the port is open, on a fake sysfs tree whose
// device number is that of a pseudo-terminal: the lookup is the one a real adapter goes through.
#include "serial/ComPort.h"
#include "serial/LowLatency.h"
#include "support/PtyPair.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/fsuid.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>

// Names in failure messages instead of bytes.
void PrintTo(LatencyResult result, std::ostream* out)
{
    static constexpr const char* kNames[] = { "NotOpen", "Lowered", "NotPermitted", "NoSetting", "NotAnAdapter" };
    *out << kNames[static_cast<int>(result)];
}

namespace {

namespace fs = std::filesystem;

std::string ReadText(const std::string& path)
{
    std::ifstream file(path);
    std::string text;
    std::getline(file, text);
    return text;
}

// A sysfs tree with the device folder of one pseudo-terminal, as /sys/dev/char/<major>:<minor>
// leads to an adapter's device.
class FakeAdapter {
public:
    FakeAdapter(const std::string& root, const std::string& devicePath)
    {
        struct stat info { };
        if (::stat(devicePath.c_str(), &info) != 0)
            return;
        m_deviceDir = root + "/dev/char/" + std::to_string(major(info.st_rdev)) + ":"
            + std::to_string(minor(info.st_rdev)) + "/device";
        fs::create_directories(m_deviceDir);
    }

    bool Ok() const { return !m_deviceDir.empty(); }
    std::string TimerPath() const { return m_deviceDir + "/latency_timer"; }
    void SetTimer(const std::string& text) const { std::ofstream(TimerPath()) << text << "\n"; }
    std::string Timer() const { return ReadText(TimerPath()); }
    // The device sits on the bus that USB serial drivers use.
    void OnUsbSerialBus() const { fs::create_directory_symlink("../../../bus/usb-serial", m_deviceDir + "/subsystem"); }

private:
    std::string m_deviceDir;
};

class LowLatencyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(pty.Ok());
        ASSERT_FALSE(dir.Path().empty());
        ASSERT_TRUE(adapter.Ok());
        port.SetSysfsRoot(dir.Path());
    }

    PtyPair pty;
    TempDir dir;
    FakeAdapter adapter { dir.Path(), pty.SlavePath() };
    CComPort port;
};

struct EndOfUse {
    const char* name;
    std::function<void(std::unique_ptr<CComPort>&, PtyPair&)> end;
};

class LatencyRestoredTest : public LowLatencyTest, public ::testing::WithParamInterface<EndOfUse> { };

TEST_P(LatencyRestoredTest, TimerIsOneWhileOpenAndItsOldValueAfterwards)
{
    adapter.SetTimer("16");
    auto opened = std::make_unique<CComPort>();
    opened->SetSysfsRoot(dir.Path());
    ASSERT_TRUE(opened->Open(pty.SlavePath()));
    ASSERT_TRUE(opened->Setup(38400, 0, 0));
    EXPECT_EQ(opened->Latency(), LatencyResult::Lowered);
    EXPECT_EQ(adapter.Timer(), "1");

    GetParam().end(opened, pty);
    EXPECT_EQ(adapter.Timer(), "16");
}

INSTANTIATE_TEST_SUITE_P(EveryWayOut, LatencyRestoredTest,
    ::testing::Values(EndOfUse { "Close", [](auto& p, auto&) { p->Close(); } },
        EndOfUse { "Destroy", [](auto& p, auto&) { p->Destroy(); } },
        // Ctrl-C in dk4xx-load ends the waits and unwinds to here.
        EndOfUse { "Destructor", [](auto& p, auto&) { p.reset(); } },
        EndOfUse { "AfterTheDeviceWentAway",
            [](auto& p, PtyPair& line) {
                line.HangUp();
                std::array<std::uint8_t, 1> byte {};
                EXPECT_EQ(p->Read(byte, 1000), 0);
                EXPECT_TRUE(p->IsLost());
                p->Close();
            } },
        EndOfUse { "ReopenOfAnotherDevice",
            [](auto& p, auto&) {
                PtyPair other;
                ASSERT_TRUE(p->Open(other.SlavePath()));
            } }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LowLatencyTest, ReopeningTheSamePortKeepsTheFirstValueToRestore)
{
    adapter.SetTimer("16");
    ASSERT_TRUE(port.Open(pty.SlavePath()));
    ASSERT_TRUE(port.Open(pty.SlavePath()));
    EXPECT_EQ(adapter.Timer(), "1");
    port.Close();
    EXPECT_EQ(adapter.Timer(), "16");
}

TEST_F(LowLatencyTest, TimerAlreadyAtItsMinimumIsLeftAlone)
{
    adapter.SetTimer("1");
    ASSERT_TRUE(port.Open(pty.SlavePath()));
    EXPECT_EQ(port.Latency(), LatencyResult::Lowered);
    port.Close();
    EXPECT_EQ(adapter.Timer(), "1");
}

struct NoTimerCase {
    const char* name;
    bool usbSerial;
    const char* timerText; // nullptr: no latency_timer file
    LatencyResult expected;
};

class NoUsableTimerTest : public LowLatencyTest, public ::testing::WithParamInterface<NoTimerCase> { };

// A pseudo-terminal has no TIOCSSERIAL either, so these also show that a port without the flag
// opens and works as usual.
TEST_P(NoUsableTimerTest, PortOpensAndSaysWhy)
{
    if (GetParam().usbSerial)
        adapter.OnUsbSerialBus();
    if (GetParam().timerText != nullptr)
        adapter.SetTimer(GetParam().timerText);
    ASSERT_TRUE(port.Open(pty.SlavePath()));
    ASSERT_TRUE(port.Setup(38400, 0, 0));
    EXPECT_EQ(port.Latency(), GetParam().expected);
    ASSERT_TRUE(port.Write(std::vector<std::uint8_t> { 'R' }));
    EXPECT_EQ(pty.Receive(1, 2000), std::vector<std::uint8_t> { 'R' });
    port.Close();
    EXPECT_EQ(port.Latency(), LatencyResult::NotOpen);
    if (GetParam().timerText != nullptr) {
        EXPECT_EQ(adapter.Timer(), GetParam().timerText);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, NoUsableTimerTest,
    ::testing::Values(NoTimerCase { "PseudoTerminal", false, nullptr, LatencyResult::NotAnAdapter },
        NoTimerCase { "UsbAdapterWithoutSetting", true, nullptr, LatencyResult::NoSetting },
        NoTimerCase { "UnreadableValue", true, "fast", LatencyResult::NoSetting }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LowLatencyOnARealSystem, PseudoTerminalHasNothingToLower)
{
    PtyPair pty;
    ASSERT_TRUE(pty.Ok());
    CComPort port;
    EXPECT_EQ(port.Latency(), LatencyResult::NotOpen);
    ASSERT_TRUE(port.Open(pty.SlavePath()));
    EXPECT_EQ(port.Latency(), LatencyResult::NotAnAdapter);
}

// Runs `work` with the file permissions of an ordinary user: as root, on a thread whose file
// system uid is nobody's (which drops root's right to write any file).
void AsOrdinaryUser(const std::function<void()>& work)
{
    if (::geteuid() != 0) {
        work();
        return;
    }
    std::thread([&] {
        ::setfsuid(65534);
        work();
    }).join();
}

// The timer of a real adapter is root's, 0644: readable, not writable.
TEST_F(LowLatencyTest, TimerThisUserMayNotChangeIsReportedAndLeftAlone)
{
    adapter.SetTimer("16");
    for (fs::path p = adapter.TimerPath(); p.has_relative_path() && p != fs::path(dir.Path()).parent_path();
         p = p.parent_path()) {
        fs::permissions(p, fs::is_directory(p) ? fs::perms(0755) : fs::perms(0644));
    }
    // The guard's descriptor is the test's own: nobody could not open the pty slave.
    LatencyResult result = LatencyResult::NotOpen;
    AsOrdinaryUser([&] {
        LowLatencyGuard guard;
        result = guard.Lower(pty.SlaveFd(), dir.Path());
    });
    EXPECT_EQ(result, LatencyResult::NotPermitted);
    EXPECT_EQ(adapter.Timer(), "16");
}

TEST_F(LowLatencyTest, GuardRestoresOnceAndOnlyWhatItChanged)
{
    adapter.SetTimer("16");
    {
        LowLatencyGuard guard;
        ASSERT_EQ(guard.Lower(pty.SlaveFd(), dir.Path()), LatencyResult::Lowered);
        EXPECT_EQ(adapter.Timer(), "1");
        guard.Restore();
        EXPECT_EQ(adapter.Timer(), "16");
        // Someone else changes it now; the guard has nothing left to put back.
        adapter.SetTimer("8");
        guard.Restore();
    }
    EXPECT_EQ(adapter.Timer(), "8");
}

} // namespace
