// The bench below the form, on a fake window: Load and Verify and its verdict, board after board,
// the counters, the board log and its pane, what the settings remember, and the port list.
#include "FakeView.h"
#include "TestTarget.h"

#include "engine/Texts.h"
#include "form/FormSettings.h"
#include "form/FormTexts.h"
#include "support/HexWriter.h"
#include "support/Json.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

void PrintTo(const PortChoice& choice, std::ostream* out)
{
    *out << "{" << choice.text << ", " << choice.name << "}";
}

namespace {

using F = FormField;

class MapSettings : public FormSettings {
public:
    std::optional<std::string> Read(std::string_view key) const override
    {
        const auto found = values.find(std::string(key));
        return found != values.end() ? std::optional(found->second) : std::nullopt;
    }
    void Write(std::string_view key, const std::string& value) override { values[std::string(key)] = value; }

    std::map<std::string, std::string> values;
};

std::string Counts(int passed, int failed)
{
    return "Passed: " + std::to_string(passed) + "   Failed: " + std::to_string(failed);
}

class BenchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(folder.Path().empty());
        desk.form.SetBoardLog(LogPath());
        desk.form.SetSettings(&settings);
    }

    std::string LogPath() const { return folder.Path() + "/log/boards.jsonl"; }

    std::string HexFile(std::size_t records, const std::string& name = "firmware.hex") const
    {
        // Joined as the platform joins paths: the form shows the path it opened that way.
        const std::string path = (std::filesystem::path(folder.Path()) / name).string();
        std::ofstream(path, std::ios::binary) << HexFileText(TestImage(records));
        return path;
    }

    // The form started on the target's line, with the HEX file chosen.
    void StartOn(const sim::SimTarget& target, const std::string& hexPath)
    {
        std::filesystem::create_directories(folder.Path() + "/log");
        CableTo(desk.form, target);
        desk.form.SetStartPort(PortTextOf(target));
        desk.form.OnInitialUpdate();
        ASSERT_TRUE(desk.view.Settle());
        desk.view.nextAnswer = hexPath;
        desk.form.OnBrowse();
        ASSERT_TRUE(desk.view.Settle());
        ASSERT_EQ(desk.view.Take(), std::vector<Shown> {});
    }

    std::vector<json::Value> LogLines() const
    {
        std::ifstream in(LogPath());
        std::vector<json::Value> lines;
        for (std::string line; std::getline(in, line);) {
            std::optional<json::Value> value = json::Parse(line);
            EXPECT_TRUE(value && value->IsObject()) << line;
            if (value)
                lines.push_back(*value);
        }
        return lines;
    }

    TempDir folder;
    MapSettings settings;
    FormDesk desk;
};

// One action for a board: it waits for the power-up, loads, verifies, and ends in a verdict
// instead of the success boxes; the board is counted and logged.
TEST_F(BenchTest, LoadAndVerifyEndsInAVerdictAndCountsTheBoard)
{
    sim::SimOptions options = FastSimOptions();
    options.waitForPowerUp = true;
    options.faults.corruptReadBackOffset = 5;
    options.faultyBoard = 2;
    const auto target = PlugTestTarget(options);
    ASSERT_NE(target, nullptr);
    ASSERT_NO_FATAL_FAILURE(StartOn(*target, HexFile(12)));

    desk.form.OnLoadAndVerify();
    EXPECT_TRUE(desk.view.busy);
    EXPECT_EQ(desk.view.Field(F::Waiting), formtexts::kPowerUpNow);
    target->PowerUp();
    ASSERT_TRUE(desk.view.Settle());
    EXPECT_EQ(desk.view.Take(), std::vector<Shown> { Beeped() }) << "no success boxes";
    EXPECT_EQ(desk.view.verdict, Verdict::Passed);
    EXPECT_EQ(desk.view.verdictText, "Passed");
    EXPECT_EQ(desk.view.Field(F::BoardCounts), Counts(1, 0));
    EXPECT_EQ(desk.view.Field(F::Verify), texts::kAllRight);
    EXPECT_EQ(desk.view.Field(F::Records), "12") << "the records the load sent";

    // The next board reads back altered.
    desk.form.OnLoadAndVerify();
    ASSERT_TRUE(desk.view.TickUntil(
        [&] { return desk.form.GetSession().Progress().stage == SessionStage::WaitingForPowerUp; }));
    EXPECT_EQ(desk.view.verdict, Verdict::Passed) << "the last verdict stays until the next board is at work";
    target->PowerUp();
    ASSERT_TRUE(desk.view.Settle());
    EXPECT_EQ(desk.view.verdict, Verdict::Failed);
    EXPECT_EQ(desk.view.verdictText, "Failed: 2errors") << "one byte, both of its hex digits";
    EXPECT_EQ(desk.view.Field(F::BoardCounts), Counts(1, 1));
    ASSERT_EQ(desk.view.logLines.size(), 2u);
    EXPECT_NE(desk.view.logLines[1].find("  differences  firmware.hex  (2errors)"), std::string::npos)
        << desk.view.logLines[1];

    const std::vector<json::Value> lines = LogLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["outcome"].AsString(), "passed");
    EXPECT_EQ(lines[0]["program"].AsString(), "dk4xx-loader");
    EXPECT_EQ(lines[0]["records"].AsNumber(), 12);
    EXPECT_EQ(lines[1]["outcome"].AsString(), "differences");
    EXPECT_EQ(lines[1]["differences"].AsNumber(), 2);
    EXPECT_EQ(lines[1]["exitCode"].AsNumber(), 1);

    desk.form.OnResetCounts();
    EXPECT_EQ(desk.view.Field(F::BoardCounts), Counts(0, 0));
    desk.form.OnOpenLogFolder();
    EXPECT_EQ(desk.view.openedFolder, folder.Path() + "/log");
}

// "Next board automatically": board after board until Cancel, which ends the wait for the next
// board without a box; a failed board does not stop the others.
TEST_F(BenchTest, NextBoardAutomaticallyGoesOnUntilCancel)
{
    sim::SimOptions options = FastSimOptions();
    options.boards = 3;
    options.boardChangeMs = 100;
    options.faultyBoard = 2;
    options.faults.wrongEraseReply = true;
    const auto target = PlugTestTarget(options);
    ASSERT_NE(target, nullptr);
    ASSERT_NO_FATAL_FAILURE(StartOn(*target, HexFile(6)));
    desk.form.OnNextBoard(true);
    EXPECT_EQ(settings.values["NextBoard"], "1");

    desk.form.OnLoadAndVerify();
    // Each board's end starts the next board's wait at once.
    for (int board = 1; board <= 3; ++board) {
        ASSERT_TRUE(desk.view.Settle()) << "board " << board;
        ASSERT_TRUE(desk.view.busy) << "board " << board << ": " << desk.view.verdictText;
    }
    EXPECT_EQ(desk.form.Passed() + desk.form.Failed(), 3);
    ASSERT_TRUE(desk.view.TickUntil(
        [&] { return desk.form.GetSession().Progress().stage == SessionStage::WaitingForPowerUp; }));
    desk.form.OnCancel();
    ASSERT_TRUE(desk.view.Settle());
    EXPECT_FALSE(desk.view.busy) << "Cancel ends the boards";
    EXPECT_EQ(desk.form.Passed(), 2);
    EXPECT_EQ(desk.form.Failed(), 1);
    std::vector<Shown> shown = desk.view.Take();
    EXPECT_EQ(std::count(shown.begin(), shown.end(), Beeped()), static_cast<long>(shown.size())) << "no boxes";
    const std::vector<json::Value> lines = LogLines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0]["outcome"].AsString(), "passed");
    EXPECT_EQ(lines[1]["outcome"].AsString(), "erase-failed");
    EXPECT_EQ(lines[2]["outcome"].AsString(), "passed");
    EXPECT_EQ(target->Report().powerUps, 3);
}

// The last port and HEX file come back at the next start, the file only while it still passes
// the check; the bench's settings too.
TEST_F(BenchTest, SettingsBringBackThePortTheFileAndTheBench)
{
    const auto target = PlugTestTarget();
    ASSERT_NE(target, nullptr);
    const std::string hexPath = HexFile(3);
    CableTo(desk.form, *target);
    desk.form.SetStartPort(folder.Path() + "/no-port");
    desk.form.OnInitialUpdate();
    ASSERT_TRUE(desk.view.Settle());
    EXPECT_EQ(desk.view.replySeconds, 10) << "10 s unless the user sets another";
    EXPECT_EQ(desk.view.nextBoard, false);
    EXPECT_EQ(desk.view.logShown, true);
    desk.view.fields[F::Port] = PortTextOf(*target);
    desk.form.OnResetCom();
    ASSERT_TRUE(desk.view.Settle());
    desk.view.nextAnswer = hexPath;
    desk.form.OnBrowse();
    ASSERT_TRUE(desk.view.Settle());
    desk.form.OnReplyTimeout(5);
    desk.form.OnShowLog(false);
    EXPECT_EQ(desk.view.logShown, false);
    EXPECT_EQ(desk.form.ReplyTimeout(), std::chrono::seconds(5));

    const auto restarted = [&](const char* what) {
        SCOPED_TRACE(what);
        FormDesk next;
        next.form.SetSettings(&settings);
        CableTo(next.form, *target);
        next.form.OnInitialUpdate();
        EXPECT_TRUE(next.view.Settle());
        EXPECT_EQ(next.view.Field(F::Port), PortTextOf(*target));
        EXPECT_EQ(next.form.GetSession().PortDevicePath(), PortTextOf(*target));
        EXPECT_EQ(next.view.replySeconds, 5);
        EXPECT_EQ(next.view.logShown, false);
        return next.view.Field(F::HexFile);
    };
    EXPECT_EQ(restarted("the file as it was"), hexPath);
    std::ofstream(hexPath, std::ios::binary | std::ios::trunc) << ":10000000\r\n";
    EXPECT_EQ(restarted("the file no longer loads as written"), texts::kNotOpened);
}

// The port list: the ports present first, with their names, then their stable by-id names, then
// COM1 to COM30; read again each time it opens.
TEST_F(BenchTest, PortListShowsThePortsPresentFirst)
{
#ifdef _WIN32
    GTEST_SKIP() << "Windows names its ports in the registry, not in a tree of device files";
#endif
    namespace fs = std::filesystem;
    const std::string dev = folder.Path() + "/dev";
    fs::create_directories(dev + "/serial/by-id");
    std::ofstream(dev + "/ttyUSB0");
    fs::create_symlink(dev + "/ttyUSB0", dev + "/serial/by-id/usb-FTDI_FT232R-if00-port0");
    desk.form.SetPortRoots({ dev, folder.Path() + "/sys" });

    desk.form.OnPortListOpening();
    std::vector<PortChoice> expected {
        { dev + "/ttyUSB0", "USB serial device, " + dev + "/serial/by-id/usb-FTDI_FT232R-if00-port0" },
        { dev + "/serial/by-id/usb-FTDI_FT232R-if00-port0", "USB serial device" } };
    for (int n = 1; n <= 30; ++n)
        expected.push_back({ "COM" + std::to_string(n), "" });
    EXPECT_EQ(desk.view.portChoices, expected);

    std::ofstream(dev + "/ttyACM0");
    desk.form.OnPortListOpening();
    ASSERT_EQ(desk.view.portChoices.size(), expected.size() + 1) << "an adapter plugged in shows up";
    EXPECT_EQ(desk.view.portChoices[1].text, dev + "/ttyACM0");
}

} // namespace
