// The board log's record: one line of JSON that a strict reader takes back field by field, whatever
// the strings hold; the outcome words and their exit statuses; lines appended by two writers.
#include "engine/AppendFile.h"
#include "engine/BoardRecord.h"
#include "engine/ExitCode.h"
#include "support/Json.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace {

using namespace std::chrono;

// Every string is chosen to need care in JSON: quotes in the host, a non-ASCII letter, a
// backslash, a tab and quotes in the file name; the time falls on a leap day and carries
// milliseconds.
BoardRecord Sample()
{
    BoardRecord record;
    // 23:59:58 and 7 ms on 29 February 2024, which the line must write as
    // "2024-02-29T23:59:58.007Z", milliseconds always in three digits.
    record.time = sys_days(year(2024) / February / 29) + hours(23) + minutes(59) + seconds(58) + milliseconds(7);
    record.host = "bench \"one\"";
    record.program = "dk4xx-load";
    record.port = "/dev/ttyUSB0";
    record.portName = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
    record.hexFile = "fïrmware\\v2\t\"new\".hex";
    record.hexSha256 = std::string(64, 'a');
    record.records = 300;
    record.outcome = BoardOutcome::Differences;
    record.differences = 2;
    record.exitCode = kExitVerifyFailed;
    // In the order the test reads them back: powerUp, erase, load, readBack, verify.
    record.seconds = { 1.25, 0.2, 3.5, 1.0, 0.001 };
    return record;
}

TEST(BoardRecordTest, LineIsJsonThatGivesBackEveryField)
{
    const BoardRecord record = Sample();
    const std::string line = BoardLogLine(record);
    ASSERT_FALSE(line.empty());
    EXPECT_EQ(line.back(), '\n');
    // The newline is the last character and the only one, so the escaped strings never split the
    // record.
    EXPECT_EQ(line.find('\n'), line.size() - 1) << "one line";
    const std::optional<json::Value> parsed = json::Parse(line);
    ASSERT_TRUE(parsed && parsed->IsObject()) << line;
    const json::Value& v = *parsed;
    EXPECT_EQ(v["time"].AsString(), "2024-02-29T23:59:58.007Z");
    EXPECT_EQ(v["host"].AsString(), record.host);
    EXPECT_EQ(v["program"].AsString(), "dk4xx-load");
    // The version is not a field of the record; the line always takes it from kProgramVersion.
    EXPECT_EQ(v["version"].AsString(), kProgramVersion);
    EXPECT_EQ(v["port"].AsString(), record.port);
    EXPECT_EQ(v["portName"].AsString(), record.portName);
    EXPECT_EQ(v["hexFile"].AsString(), record.hexFile);
    EXPECT_EQ(v["hexSha256"].AsString(), record.hexSha256);
    EXPECT_EQ(v["records"].AsNumber(), 300);
    EXPECT_EQ(v["outcome"].AsString(), "differences");
    EXPECT_EQ(v["differences"].AsNumber(), 2);
    EXPECT_EQ(v["exitCode"].AsNumber(), kExitVerifyFailed);
    EXPECT_EQ(v["seconds"]["powerUp"].AsNumber(), 1.25);
    EXPECT_EQ(v["seconds"]["erase"].AsNumber(), 0.2);
    EXPECT_EQ(v["seconds"]["load"].AsNumber(), 3.5);
    EXPECT_EQ(v["seconds"]["readBack"].AsNumber(), 1.0);
    EXPECT_EQ(v["seconds"]["verify"].AsNumber(), 0.001);
    // Thirteen keys: the twelve read by name above plus the "seconds" object, so the line holds
    // nothing else.
    EXPECT_EQ(v.AsObject().size(), 13u);
}

// Any bytes a file name may hold still give valid JSON: control characters and bytes that are no
// UTF-8 are escaped, UTF-8 is kept as it is.
TEST(BoardRecordTest, StringsOfAnyBytesStayValidJson)
{
    // Each row pairs raw bytes with the exact JSON text JsonString must give for them.
    const struct {
        std::string bytes;
        std::string json;
    } rows[] = {
        { "plain.hex", "\"plain.hex\"" },
        { "a\"b\\c", "\"a\\\"b\\\\c\"" },
        { "line\nbreak\r\ttab", "\"line\\nbreak\\r\\ttab\"" },
        { std::string("nul\0bell\x07", 9), "\"nul\\u0000bell\\u0007\"" },
        { "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x94\xA5", "\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x94\xA5\"" },
        { "bad\xFF\xC3(\xED\xA0\x80", "\"bad\\u00ff\\u00c3(\\u00ed\\u00a0\\u0080\"" }, // a lone byte, a cut one, a surrogate
        { "\xC0\xAF", "\"\\u00c0\\u00af\"" }, // an overlong '/'
    };
    for (const auto& row : rows) {
        EXPECT_EQ(JsonString(row.bytes), row.json);
        // Beyond matching the exact text, the result must also be accepted by the strict parser.
        EXPECT_TRUE(json::Parse(JsonString(row.bytes))) << row.json;
    }
}

TEST(BoardRecordTest, OutcomeWordsAndTheirExitStatuses)
{
    const struct {
        BoardOutcome outcome;
        std::string_view word;
        int exitCode;
    } rows[] = {
        { BoardOutcome::Passed, "passed", 0 },
        { BoardOutcome::Loaded, "loaded", 0 },
        { BoardOutcome::Differences, "differences", 1 },
        { BoardOutcome::HexRefused, "hex-refused", 2 },
        { BoardOutcome::PortFailed, "port-failed", 3 },
        { BoardOutcome::NoSync, "no-sync", 4 },
        { BoardOutcome::AcknowledgementFailed, "ack-failed", 4 },
        { BoardOutcome::EraseFailed, "erase-failed", 4 },
        { BoardOutcome::EraseNoReply, "erase-no-reply", 4 },
        { BoardOutcome::TargetRestarted, "target-restarted", 4 },
        { BoardOutcome::NoReply, "no-reply", 4 },
        { BoardOutcome::PortGone, "port-gone", 4 },
        { BoardOutcome::DiskFailed, "disk-failed", 5 },
        { BoardOutcome::Cancelled, "cancelled", 4 },
        { BoardOutcome::Interrupted, "interrupted", 130 },
    };
    // Several failures share status 4, Cancelled among them, while Interrupted gives 130.
    for (const auto& row : rows) {
        EXPECT_EQ(OutcomeWord(row.outcome), row.word);
        EXPECT_EQ(OutcomeExitCode(row.outcome), row.exitCode) << row.word;
    }
}

// A folder of its own under the system's temporary folder, removed afterwards (on every platform).
class ScratchFolder {
public:
    // A random number in the name keeps concurrent test runs apart; create_directories throws if
    // the folder cannot be made, failing the test.
    ScratchFolder()
        : m_path(std::filesystem::temp_directory_path() / ("dk4xx-board-log-" + std::to_string(std::random_device {}())))
    {
        std::filesystem::create_directories(m_path);
    }
    ~ScratchFolder()
    {
        // The error_code overload keeps the destructor from throwing when removal fails.
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    // Copying is deleted so only one object ever removes the folder.
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    std::string Path() const { return m_path.string(); }

private:
    std::filesystem::path m_path;
};

std::string ReadAll(const std::string& path)
{
    // Binary mode, so line ends are compared byte for byte.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Two writers on one log, as two programs: every line whole, in the order written, after what was
// there before.
TEST(BoardRecordTest, TwoWritersAppendWholeLines)
{
    const ScratchFolder folder;
    const std::string path = folder.Path() + "/boards.jsonl";
    // The temporary stream writes and closes within this statement, before either appender opens
    // the file.
    std::ofstream(path, std::ios::binary) << "earlier\n";
    AppendFile first;
    AppendFile second;
    ASSERT_TRUE(first.Open(path)) << first.LastError();
    ASSERT_TRUE(second.Open(path)) << second.LastError();
    std::string expected = "earlier\n";
    for (int i = 0; i < 20; ++i) {
        const std::string line = "line " + std::to_string(i) + "\n";
        // First writes the even lines and second the odd ones, so every Append has to land at the
        // current end of the file, after what the other writer added.
        ASSERT_TRUE((i % 2 == 0 ? first : second).Append(line));
        expected += line;
    }
    EXPECT_EQ(ReadAll(path), expected);

    AppendFile folderAsFile;
    // A directory cannot be opened for appending: Open fails with a message in LastError, and a
    // later Append fails too.
    EXPECT_FALSE(folderAsFile.Open(folder.Path()));
    EXPECT_FALSE(folderAsFile.LastError().empty());
    EXPECT_FALSE(folderAsFile.Append("x\n"));
}

} // namespace
