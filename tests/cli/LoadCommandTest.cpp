// dk4xx-load end to end: the real program against the simulated target program over a
// pseudo-terminal, checking exit statuses, messages and what reached the target.
#include "serial/ComPort.h"
#include "support/HexWriter.h"
#include "support/ChildProcess.h"
#include "support/FileText.h"
#include "support/Json.h"
#include "support/TempDir.h"
#include "support/TestName.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <memory>
#include <regex>

namespace {

using namespace std::chrono_literals;

// The longest a test waits for one loader run; every run in this file is expected to end well
// within it, so reaching it shows up as an empty status in the expectations.
constexpr auto kRunLimit = 60s;

// Finds the first `"key": digits` in the report text and returns the number, so `"framesReceived":
// 400` gives 400; a missing key gives -1, which keeps "absent" apart from a real count of 0.
int JsonCount(const std::string& json, const std::string& key)
{
    const std::regex field("\"" + key + "\"\\s*:\\s*(\\d+)");
    std::smatch match;
    if (!std::regex_search(json, match, field))
        return -1;
    return std::stoi(match[1]);
}

// One target and one loader at a time share the temporary directory, which holds the hex file, the
// target's report and image, and the loader's working files; StartTarget must come before Load,
// since Load passes targetPath to -p.
class LoadCommandTest : public ::testing::Test {
protected:
    // Every test starts with a valid 400-record file; a test that needs another file overwrites it
    // before calling Load.
    void SetUp() override { WriteHexFile(HexFileText(image)); }

    // Binary mode, so the "\r\n" line endings a test writes reach the file unchanged.
    void WriteHexFile(const std::string& text) { std::ofstream(hexPath, std::ios::binary) << text; }

    // A smaller image, for a test whose target is slow per record.
    void UseImage(std::size_t records)
    {
        // The fixture's image changes too, so later comparisons with TargetImage() expect the
        // smaller image.
        image = TestImage(records);
        WriteHexFile(HexFileText(image));
    }

    void StartTarget(std::vector<std::string> extra = {})
    {
        // The report and image paths lie in the test directory so they can be read once the target
        // has stopped; a test's own options are appended after these.
        std::vector<std::string> args { DK4XX_TARGET_SIM_PATH, "--sync-interval", "100", "--erase-delay", "50",
            "--report", dir.Path() + "/report.json", "--image", dir.Path() + "/image.bin" };
        args.insert(args.end(), extra.begin(), extra.end());
        target = std::make_unique<ChildProcess>(Launch { .argv = args });
        ASSERT_TRUE(target->Started()) << target->StartProblem();
        // The target prints the path of its port as its first line; a second StartTarget in the
        // same test replaces both the target and targetPath.
        const std::optional<std::string> path = target->FirstLine(5s);
        ASSERT_TRUE(path) << target->Stderr();
        targetPath = *path;
    }

    std::optional<int> Load(std::vector<std::string> extra)
    {
        // Always quiet; the tests that wait for the prompt or the "Target is connected" line
        // launch the loader themselves without -q.
        std::vector<std::string> args { DK4XX_LOAD_PATH, "-q", "-p", targetPath, hexPath };
        args.insert(args.end(), extra.begin(), extra.end());
        loader = std::make_unique<ChildProcess>(Launch { .argv = args });
        return loader->Wait(kRunLimit);
    }

    // Stops the target; its report says what it saw.
    std::string TargetReport()
    {
        // The report and image are read only after the target has ended with status 0, so a test
        // calls this before TargetImage().
        target->Signal(SIGTERM);
        EXPECT_EQ(target->Wait(5s), 0);
        return ReadWholeFile(dir.Path() + "/report.json");
    }

    std::vector<std::uint8_t> TargetImage() const
    {
        const std::string bytes = ReadWholeFile(dir.Path() + "/image.bin");
        return { bytes.begin(), bytes.end() };
    }

    // Whatever the outcome, no file with either working-file prefix may be left in the test
    // directory after a run.
    void ExpectNoWorkingFiles() const
    {
        EXPECT_TRUE(dir.FilesStartingWith("writehex_").empty());
        EXPECT_TRUE(dir.FilesStartingWith("readhex_").empty());
    }

    // Declared before hexPath, whose initializer uses dir.Path(): members are initialized in
    // declaration order.
    TempDir dir;
    std::string hexPath = dir.Path() + "/firmware.hex";
    // 400 records, one frame each, which is why a full load reports framesReceived 400.
    std::vector<std::uint8_t> image = TestImage(400);
    std::unique_ptr<ChildProcess> target;
    std::unique_ptr<ChildProcess> loader;
    std::string targetPath;
};

TEST_F(LoadCommandTest, LoadsAndVerifiesEveryByteOfTheFile)
{
    StartTarget();
    // The verify run should end in exactly one end-of-load word and one read request for the
    // read-back.
    EXPECT_EQ(Load({ "--verify", "--log", dir.Path() + "/boards.jsonl" }), 0) << loader->Stderr();
    EXPECT_NE(loader->Stdout().find("Target is connected\n"), std::string::npos);
    EXPECT_NE(loader->Stdout().find("Loading is completed\n"), std::string::npos);
    EXPECT_NE(loader->Stdout().find("All right\n"), std::string::npos);
    const std::string report = TargetReport();
    EXPECT_EQ(JsonCount(report, "framesReceived"), 400);
    EXPECT_EQ(JsonCount(report, "endOfLoadWords"), 1);
    EXPECT_EQ(JsonCount(report, "readRequests"), 1);
    EXPECT_EQ(TargetImage(), image);
    ExpectNoWorkingFiles();
    // The board's line in the log.
    const std::string log = ReadWholeFile(dir.Path() + "/boards.jsonl");
    // The whole log parses as one object, so this single run wrote exactly one line for the board.
    const std::optional<json::Value> line = json::Parse(log);
    ASSERT_TRUE(line && line->IsObject()) << log;
    EXPECT_EQ((*line)["outcome"].AsString(), "passed");
    EXPECT_EQ((*line)["records"].AsNumber(), 400);
}

TEST_F(LoadCommandTest, CorruptedEchoIsSentAgainAndTheImageStaysRight)
{
    // Every reply in pieces: a few records are enough, each takes a while.
    UseImage(12);
    StartTarget({ "--corrupt-echo", "7", "--chunked" });
    EXPECT_EQ(Load({ "--verify" }), 0) << loader->Stderr();
    const std::string report = TargetReport();
    EXPECT_EQ(JsonCount(report, "framesReceived"), 13);
    EXPECT_EQ(TargetImage(), image);
}

TEST_F(LoadCommandTest, ChangedReadBackByteIsCountedAndFailsTheRun)
{
    StartTarget({ "--corrupt-readback", "37" });
    // Only the read-back is changed, so the verify fails with status 1 while the target holds the
    // correct image.
    EXPECT_EQ(Load({ "--verify" }), 1);
    EXPECT_NE(loader->Stdout().find("2errors\n"), std::string::npos) << loader->Stdout();
    TargetReport();
    EXPECT_EQ(TargetImage(), image) << "the target itself holds the right image";
    ExpectNoWorkingFiles();
}

TEST_F(LoadCommandTest, ByteMissingFromTheReadBackIsNotAllRight)
{
    // Drops the byte at index size - 1, the image's last one, so the read-back comes up one byte
    // short.
    StartTarget({ "--drop-readback", static_cast<std::string>(std::to_string(image.size() - 1)) });
    EXPECT_EQ(Load({ "--verify" }), 1);
    EXPECT_EQ(loader->Stdout().find("All right"), std::string::npos) << loader->Stdout();
}

TEST_F(LoadCommandTest, RefusedFileNeverReachesTheTarget)
{
    std::string text = HexFileText(image);
    text.replace(text.find('\n') + 1 + 41, 2, "00"); // the second record's checksum
    WriteHexFile(text);
    StartTarget();
    // Status 2 with zero bytes and zero acknowledgements at the target: the file is refused before
    // the port is used.
    EXPECT_EQ(Load({ "--verify" }), 2);
    EXPECT_NE(loader->Stderr().find("line 2: bad checksum"), std::string::npos) << loader->Stderr();
    const std::string report = TargetReport();
    EXPECT_EQ(JsonCount(report, "acknowledgements"), 0);
    EXPECT_EQ(JsonCount(report, "bytesReceived"), 0);
    ExpectNoWorkingFiles();
}

// The records without data that toolchains write are named on one line and never sent.
TEST_F(LoadCommandTest, ToolchainFileLoadsItsDataRecordsAndSaysWhatItSkipped)
{
    // An extended linear address record goes first and a start linear address record (type 05)
    // just before the end record; both are named in the one "skipped" line, and still only the 400
    // data records are sent.
    std::string text = ":020000040000FA\r\n" + HexFileText(image);
    text.insert(text.rfind(":00000001FF"), HexRecord(0x05, 0, { 0x00, 0x00, 0x01, 0x41 }) + "\r\n");
    WriteHexFile(text);
    StartTarget();
    EXPECT_EQ(Load({ "--verify" }), 0) << loader->Stderr();
    EXPECT_NE(loader->Stdout().find(
                  hexPath + ": 2 records without data skipped (extended linear address 0000, start linear address)\n"),
        std::string::npos)
        << loader->Stdout();
    EXPECT_NE(loader->Stdout().find("All right\n"), std::string::npos) << loader->Stdout();
    EXPECT_EQ(JsonCount(TargetReport(), "framesReceived"), 400);
    EXPECT_EQ(TargetImage(), image);
    ExpectNoWorkingFiles();
}

TEST_F(LoadCommandTest, WrongEraseReplyIsATargetFailure)
{
    StartTarget({ "--wrong-erase-reply" });
    // Status 4; the message line ends in a space before its newline, and no frame was sent after
    // the failed erase.
    EXPECT_EQ(Load({}), 4);
    EXPECT_NE(loader->Stderr().find("Erasing target fails, try again \n"), std::string::npos) << loader->Stderr();
    EXPECT_EQ(JsonCount(TargetReport(), "framesReceived"), 0);
    ExpectNoWorkingFiles();
}

TEST_F(LoadCommandTest, CtrlCWhileWaitingForTheSyncEndsCleanly)
{
    StartTarget({ "--wait-power-up" });
    // Launched without -q so that the prompt to power up the target reaches stdout before the
    // signal is sent.
    loader
        = std::make_unique<ChildProcess>(Launch { .argv = { DK4XX_LOAD_PATH, "-p", targetPath, hexPath, "--verify" } });
    ASSERT_TRUE(loader->WaitForStdout("Power up the target", 10s)) << loader->Stderr();
    loader->Signal(SIGINT);
    EXPECT_EQ(loader->Wait(5s), 130);
    ExpectNoWorkingFiles();
    // The port was closed: the target's line is free for the next loader.
    EXPECT_EQ(JsonCount(TargetReport(), "acknowledgements"), 0);
}

TEST_F(LoadCommandTest, TimeoutsEndWaitsOnASilentTarget)
{
    // The target never syncs, so only the 0.2 s connect limit can end the wait.
    StartTarget({ "--wait-power-up" });
    EXPECT_EQ(Load({ "--connect-timeout", "0.2" }), 4);
    EXPECT_NE(loader->Stderr().find("no sync from the target within 0.2 s"), std::string::npos) << loader->Stderr();
    TargetReport();

    // Ten times the target's own erase time: only the silence after the 5th frame can end it.
    StartTarget({ "--stop-after", "5" });
    EXPECT_EQ(Load({ "--reply-timeout", "0.5" }), 4);
    EXPECT_NE(loader->Stderr().find("stayed silent for 0.5 s"), std::string::npos) << loader->Stderr();
    EXPECT_EQ(JsonCount(TargetReport(), "framesReceived"), 5);
    ExpectNoWorkingFiles();
}

// One way an erase fails: the target's fault options, the loader's options, and the reason line
// expected after the failure line.
struct EraseEndCase {
    const char* name;
    std::vector<std::string> target;
    std::vector<std::string> loader;
    std::string why; // the line after "Erasing target fails, try again "
};

// Gives gtest the case's name to print instead of a dump of the struct's bytes.
void PrintTo(const EraseEndCase& c, std::ostream* os)
{
    *os << c.name;
}

class LoadEraseTest : public LoadCommandTest, public ::testing::WithParamInterface<EraseEndCase> { };

// An erase that does not end in its reply fails with exit 4 and says why, and nothing is loaded.
TEST_P(LoadEraseTest, EndsWithTheReason)
{
    StartTarget(GetParam().target);
    EXPECT_EQ(Load(GetParam().loader), 4);
    // The two lines must be adjacent, each with the program's prefix, the first ending in a space.
    EXPECT_NE(loader->Stderr().find("dk4xx-load: Erasing target fails, try again \ndk4xx-load: " + GetParam().why + "\n"),
        std::string::npos)
        << loader->Stderr();
    EXPECT_EQ(JsonCount(TargetReport(), "framesReceived"), 0);
    ExpectNoWorkingFiles();
}

// The third case has no reply limit at all: the restart alone must end the erase, since the syncs
// that follow it keep a silence limit from running out.
INSTANTIATE_TEST_SUITE_P(Ends, LoadEraseTest,
    ::testing::Values(EraseEndCase { "no_reply_within_the_reply_timeout", { "--no-erase-reply" },
                          { "--reply-timeout", "1" }, "the target did not answer the erase command within 1 s" },
        // Its syncs would keep a limit on silence from ever running out.
        EraseEndCase { "target_restarted", { "--restart-on-erase", "1" }, { "--reply-timeout", "3" },
            "the target restarted: power it up again after Connect Target" },
        EraseEndCase { "target_restarted_without_a_time_limit", { "--restart-on-erase", "1" }, {},
            "the target restarted: power it up again after Connect Target" }),
    [](const auto& info) { return std::string(info.param.name); });

// A target that syncs but whose ready byte always comes too late: the connect time limit says what
// came, not that nothing did.
TEST_F(LoadCommandTest, ConnectTimeoutSaysWhatCame)
{
    StartTarget({ "--late-ready", "1000", "--late-ready-ms", "200" });
    EXPECT_EQ(Load({ "--connect-timeout", "1" }), 4);
    // How many syncs fit into 1 s varies, so the count may read "once", "twice" or a number.
    EXPECT_TRUE(std::regex_search(loader->Stderr(),
        std::regex("dk4xx-load: the target sent its sync (once|twice|[0-9]+ times) within 1 s but never answered the "
                   "acknowledgement within 100 ms: power it down and up again\n")))
        << loader->Stderr();
    // Acknowledgements above 0 show the loader answered the syncs; only the ready byte never came
    // in time.
    EXPECT_GT(JsonCount(TargetReport(), "acknowledgements"), 0);
}

// The parameter is the signal sent to the loader.
class LoadSignalTest : public LoadCommandTest, public ::testing::WithParamInterface<int> { };

// However the loader is told to end, it closes the port and deletes its working files.
TEST_P(LoadSignalTest, EndsCleanlyDuringTheLoad)
{
    // At 38400 baud the load lasts long enough for the signal to arrive in its middle, once
    // "Loading" has appeared on stderr.
    StartTarget({ "--baud", "38400" });
    loader
        = std::make_unique<ChildProcess>(Launch { .argv = { DK4XX_LOAD_PATH, "-p", targetPath, hexPath, "--verify" } });
    ASSERT_TRUE(loader->WaitForStdout("Target is connected", 20s)) << loader->Stderr();
    ASSERT_TRUE(loader->WaitForStderr("Loading", 20s)) << loader->Stderr();
    loader->Signal(GetParam());
    // Each of the four signals ends the run with the same status, 130.
    EXPECT_EQ(loader->Wait(10s), 130);
    ExpectNoWorkingFiles();
}

// sigabbrev_np names each case by the signal's short name without its "SIG" prefix.
INSTANTIATE_TEST_SUITE_P(Signals, LoadSignalTest, ::testing::Values(SIGINT, SIGTERM, SIGHUP, SIGQUIT),
    [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

// A reader that goes away early does not stop the load or its clean-up.
TEST_F(LoadCommandTest, ClosedStandardOutputDoesNotStopTheLoad)
{
    StartTarget();
    const std::string status = dir.Path() + "/status";
    // `true` exits without reading, so the loader writes into a closed pipe; its own status goes
    // to a file, because the pipeline's status is that of `true`.
    const std::string command = "( '" + std::string(DK4XX_LOAD_PATH) + "' -p '" + targetPath + "' '" + hexPath
        + "' --verify; echo $? > '" + status + "' ) | true";
    ChildProcess shell(Launch { .argv = { "/bin/sh", "-c", command } });
    ASSERT_EQ(shell.Wait(kRunLimit), 0) << shell.Stderr();
    // The loader still exits 0 and, per the report, made its verify read request.
    EXPECT_EQ(ReadWholeFile(status), "0\n");
    EXPECT_EQ(JsonCount(TargetReport(), "readRequests"), 1);
    EXPECT_EQ(TargetImage(), image) << "the whole image reached the target";
    ExpectNoWorkingFiles();
}

TEST_F(LoadCommandTest, WithoutVerifyTheWorkingFilesAreDeleted)
{
    StartTarget();
    // Without --verify there is no read request; the trace still records the bytes sent, marked
    // "PC>", and the target's, marked "<TG".
    EXPECT_EQ(Load({ "--trace", dir.Path() + "/trace.txt" }), 0) << loader->Stderr();
    ExpectNoWorkingFiles();
    EXPECT_EQ(JsonCount(TargetReport(), "readRequests"), 0);
    const std::string trace = ReadWholeFile(dir.Path() + "/trace.txt");
    EXPECT_NE(trace.find("PC> 37 33 23 51 25 4B 76 61 37 33"), std::string::npos) << "the acknowledgement, traced";
    EXPECT_NE(trace.find("<TG"), std::string::npos);
}

TEST_F(LoadCommandTest, PortHeldByAnotherProgramIsExplained)
{
    StartTarget();
    // Holds the target's port open in this process so the loader finds it busy and exits with 3.
    CComPort holder;
    ASSERT_TRUE(holder.Open(targetPath));
    EXPECT_EQ(Load({}), 3);
    EXPECT_NE(loader->Stderr().find("held by another program"), std::string::npos) << loader->Stderr();
    holder.Close();
    // The same target, still running, loads normally once the holder has closed the port.
    EXPECT_EQ(Load({}), 0) << "free again once the other program let go: " << loader->Stderr();
}

TEST(LoadCommandPort, UnopenablePortSaysWhy)
{
    TempDir dir;
    const std::string hexPath = dir.Path() + "/firmware.hex";
    std::ofstream(hexPath) << HexFileText(TestImage(2));
    // A path that does not exist and a name that is no path both end with status 3, each with its
    // own reason.
    ChildProcess missing(Launch { .argv = { DK4XX_LOAD_PATH, "-p", "/dev/no-such-port", hexPath } });
    EXPECT_EQ(missing.Wait(kRunLimit), 3);
    EXPECT_NE(missing.Stderr().find("no such device"), std::string::npos) << missing.Stderr();

    ChildProcess notAPort(Launch { .argv = { DK4XX_LOAD_PATH, "-p", "COM0", hexPath } });
    EXPECT_EQ(notAPort.Wait(kRunLimit), 3);
    EXPECT_NE(notAPort.Stderr().find("names no port"), std::string::npos) << notAPort.Stderr();
}

class LoadTimeoutValueTest : public ::testing::TestWithParam<const char*> { };

// Each value is refused for both time options with status 2 and a message under 200 bytes: zero, a
// negative number, nan, inf, 1e10 (above 86400) and a value with a unit.
TEST_P(LoadTimeoutValueTest, IsRefusedWithAShortMessage)
{
    TempDir dir;
    for (const char* option : { "--connect-timeout", "--reply-timeout" }) {
        ChildProcess usage(Launch { .argv = { DK4XX_LOAD_PATH, option, GetParam(), "firmware.hex" } });
        EXPECT_EQ(usage.Wait(kRunLimit), 2) << option;
        EXPECT_NE(usage.Stderr().find("seconds above 0 and at most 86400"), std::string::npos) << usage.Stderr();
        EXPECT_LT(usage.Stderr().size(), 200u) << usage.Stderr();
    }
}

INSTANTIATE_TEST_SUITE_P(Values, LoadTimeoutValueTest, ::testing::Values("0", "-1", "nan", "inf", "1e10", "2s"),
    [](const auto& info) { return TestName(info.param); });

TEST(LoadCommandSimulate, TraceThatCannotBeWrittenIsReported)
{
    TempDir dir;
    const std::string hexPath = dir.Path() + "/firmware.hex";
    std::ofstream(hexPath) << HexFileText(TestImage(2));
    // Every write to /dev/full fails, so the trace cannot be written: the run must fail, name the
    // path and still leave no writehex_ file.
    ChildProcess load(Launch { .argv = { DK4XX_LOAD_PATH, "-q", "--simulate", "--trace", "/dev/full", hexPath } });
    const auto status = load.Wait(kRunLimit);
    ASSERT_TRUE(status.has_value());
    EXPECT_NE(*status, 0);
    EXPECT_NE(load.Stderr().find("/dev/full"), std::string::npos) << load.Stderr();
    EXPECT_TRUE(dir.FilesStartingWith("writehex_").empty());
}

TEST(LoadCommandSimulate, HexPathThatIsNoFileSaysWhatItIs)
{
    TempDir dir;
    ASSERT_EQ(::mkdir((dir.Path() + "/folder.hex").c_str(), 0700), 0);
    ASSERT_EQ(::mkfifo((dir.Path() + "/pipe.hex").c_str(), 0600), 0);
    struct Case {
        const char* name;
        const char* reason;
    };
    // A directory and a FIFO both end with status 2 and a message naming what the path is.
    for (const Case& c : { Case { "folder.hex", "is a directory" }, Case { "pipe.hex", "is a FIFO" } }) {
        const std::string path = dir.Path() + "/" + c.name;
        ChildProcess load(Launch { .argv = { DK4XX_LOAD_PATH, "-q", "--simulate", path } });
        const auto status = load.Wait(10s);
        if (!status)
            ::close(::open(path.c_str(), O_WRONLY | O_NONBLOCK)); // lets a stuck open go
        EXPECT_EQ(status, std::optional<int>(2)) << c.name << ": " << load.Stderr();
        EXPECT_NE(load.Stderr().find(path + ": " + c.reason), std::string::npos) << load.Stderr();
    }
}

TEST(LoadCommandSimulate, BuiltInTargetLoadsAndVerifies)
{
    TempDir dir;
    const std::string hexPath = dir.Path() + "/firmware.hex";
    std::ofstream(hexPath) << HexFileText(TestImage(20));
    // --simulate with no count loads one built-in target, here with 20 records, and verifies it.
    ChildProcess load(Launch { .argv = { DK4XX_LOAD_PATH, "--simulate", "--verify", hexPath } });
    EXPECT_EQ(load.Wait(kRunLimit), 0) << load.Stderr();
    EXPECT_NE(load.Stdout().find("All right\n"), std::string::npos);
}

} // namespace
