// The simulated target behind a simulated USB adapter: its timer file, and a loader's port that
// lowers the timer while open and puts it back when closed.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "SimSession.h"
#include "serial/ComPort.h"
#include "sim/AdapterLatency.h"
#include "support/PtyPair.h"
#include "support/TempDir.h"

namespace simtest {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

// Returns the first line without its newline, or an empty string when the file cannot be opened,
// so a missing timer file compares unequal to any number.
std::string FirstLine(const std::string& path)
{
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    return line;
}

void Overwrite(const std::string& path, const std::string& text)
{
    // The temporary stream truncates the file and is flushed and closed at the end of this
    // statement, so the next read sees only the new text; an empty text leaves the file empty.
    std::ofstream(path, std::ios::trunc) << text;
}

TEST(AdapterLatency, TimerFileSitsWhereSysfsKeepsTheDevicesTimerAndIsFollowed)
{
    TempDir dir;
    PtyPair pty;
    ASSERT_TRUE(pty.Ok());
    fs::create_directories(dir.Path() + "/dev/char/9:9"); // another device's folder
    struct stat info { };
    ASSERT_EQ(::stat(pty.SlavePath().c_str(), &info), 0);
    // The timer belongs under the root at dev/char/MAJOR:MINOR/device/latency_timer, where MAJOR
    // and MINOR are the device numbers of the pty's slave end.
    const std::string expected = dir.Path() + "/dev/char/" + std::to_string(major(info.st_rdev)) + ":"
        + std::to_string(minor(info.st_rdev)) + "/device/latency_timer";
    {
        // Created with 16, the file holds that value at once, and Current() reads the file again
        // on each call.
        auto latency = sim::AdapterLatency::WithTimerFile(16, dir.Path(), pty.SlavePath());
        ASSERT_TRUE(latency.has_value());
        EXPECT_EQ(latency->TimerPath(), expected);
        EXPECT_EQ(FirstLine(expected), "16");
        EXPECT_EQ(latency->Current(), milliseconds(16));

        Overwrite(expected, "1\n");
        EXPECT_EQ(latency->Current(), milliseconds(1));
        // An empty file gives no number, so Current() keeps the 1 it read last.
        Overwrite(expected, ""); // caught between truncation and write: the last value holds
        EXPECT_EQ(latency->Current(), milliseconds(1));
        // Values above 255 are clamped: 300 reads back as 255.
        Overwrite(expected, "300\n");
        EXPECT_EQ(latency->Current(), milliseconds(255));
    }
    // Destroying the latency object removes the timer file and the MAJOR:MINOR folder two levels
    // above it, while the other device's folder is left alone.
    EXPECT_FALSE(fs::exists(expected));
    EXPECT_FALSE(fs::exists(fs::path(expected).parent_path().parent_path()));
    EXPECT_TRUE(fs::exists(dir.Path() + "/dev/char/9:9"));

    // A device path that does not exist gives no timer file at all.
    EXPECT_FALSE(sim::AdapterLatency::WithTimerFile(16, dir.Path(), dir.Path() + "/no-device").has_value());
}

class SimAdapterTest : public SimSessionTest {
protected:
    // Builds on FastOptions and puts the adapter's sysfs tree into the fixture's temp folder,
    // which lives as long as the test.
    sim::SimOptions AdapterOptions(int latencyMs) const
    {
        sim::SimOptions options = FastOptions();
        options.adapterLatencyMs = latencyMs;
        options.adapterSysfsRoot = dir_.Path();
        return options;
    }

    TempDir dir_;
};

TEST_F(SimAdapterTest, LoadersPortLowersTheTimerWhileOpenAndTheAdapterFollows)
{
    ASSERT_TRUE(Start(AdapterOptions(16)));
    const std::string timer = target_->AdapterTimerPath();
    ASSERT_EQ(FirstLine(timer), "16");
    // The reported latency is checked only after at least one packet has gone through the adapter.
    ASSERT_TRUE(target_->WaitFor([](const sim::SimReport& r) { return r.adapterPackets > 0; }, kReplyTimeoutMs));
    EXPECT_EQ(target_->Report().adapterLatencyMs, 16);

    {
        CComPort port;
        // The port looks for the timer under the same root as the target, so opening the loader's
        // path finds the file the target wrote.
        port.SetSysfsRoot(dir_.Path());
        ASSERT_TRUE(port.Open(target_->LoaderPath()));
        EXPECT_EQ(port.Latency(), LatencyResult::Lowered);
        EXPECT_EQ(FirstLine(timer), "1");
        // WaitFor polls the report until the target shows the lowered 1 ms or the reply timeout
        // runs out.
        EXPECT_TRUE(target_->WaitFor([](const sim::SimReport& r) { return r.adapterLatencyMs == 1; }, kReplyTimeoutMs));
    }
    // Closing the port at the end of the block writes the earlier 16 back into the file.
    EXPECT_EQ(FirstLine(timer), "16");
    EXPECT_TRUE(target_->WaitFor([](const sim::SimReport& r) { return r.adapterLatencyMs == 16; }, kReplyTimeoutMs));

    target_->Stop();
    // Stopping the target removes the timer file but not the fixture's folder.
    EXPECT_FALSE(fs::exists(timer));
    EXPECT_TRUE(fs::exists(dir_.Path()));
}

// Every byte still arrives, in order, through the packets, also in random pieces at the line's pace.
TEST_F(SimAdapterTest, ExchangesPassThroughTheAdapterUnchanged)
{
    sim::SimOptions options = AdapterOptions(4);
    options.baud = 38400;
    options.faults.chunked = true;
    ASSERT_TRUE(Start(options));
    ASSERT_TRUE(Handshake(*line_));
    for (int record = 1; record <= 3; ++record) {
        const Bytes frame = Frame(static_cast<float>(record), Counting(static_cast<std::uint8_t>(record * 40)));
        ASSERT_TRUE(line_->Write(frame));
        // Each frame comes back whole, followed by the ready byte 'R'.
        EXPECT_EQ(line_->Read(frame.size() + 1), frame + "R");
    }
    const sim::SimReport report = target_->Report();
    EXPECT_EQ(report.framesReceived, 3);
    EXPECT_GT(report.adapterPackets, 0);
}

} // namespace
} // namespace simtest
