// The check that decides, before anything is sent, whether a HEX file loads as written.
#include "engine/HexFileCheck.h"

#include "EngineTestSupport.h"
#include "support/Unprivileged.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <future>

namespace {

using namespace enginetest;

HexCheckResult Check(std::string_view text)
{
    // Views the characters of the text as bytes for CheckHexText.
    return CheckHexText(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// Three records whose bytes vary; kFirst sits at 0x0000 and kSecond at 0x0010, so the two follow
// each other.
const std::vector<Record> kRecords = VariedRecords(3);
const std::string kFirst = DataRecord(0x0000, kRecords[0]);
const std::string kSecond = DataRecord(0x0010, kRecords[1]);
const std::string kEnd(kEndOfFileRecord);

// Every line, the last one included, is followed by lineEnd.
std::string Lines(std::initializer_list<std::string> lines, std::string_view lineEnd = "\r\n")
{
    std::string text;
    for (const std::string& line : lines)
        text += line + std::string(lineEnd);
    return text;
}

// kSecond with its checksum off by one.
std::string WithWrongChecksum()
{
    // The last two characters are the checksum in hex; parsing them, adding one and writing it
    // back gives a checksum that is one too high.
    std::string line = kSecond;
    const unsigned right = std::stoul(line.substr(line.size() - 2), nullptr, 16);
    line.replace(line.size() - 2, 2, HexByte(right + 1));
    return line;
}

std::string RightChecksumOfSecond()
{
    // The right checksum as the problem text should quote it: "0x" and the two digits kSecond ends
    // with.
    return "0x" + kSecond.substr(kSecond.size() - 2);
}

struct AcceptedCase {
    const char* name;
    std::string text;
    // How many data records the check must count.
    int dataRecords;
};

// Failures name the case instead of dumping its bytes.
void PrintTo(const AcceptedCase& c, std::ostream* os)
{
    *os << c.name;
}

class AcceptedHexTest : public ::testing::TestWithParam<AcceptedCase> { };

// Acceptance always leaves line at 0 and the problem empty.
TEST_P(AcceptedHexTest, IsAcceptedWithItsDataRecordsCounted)
{
    const HexCheckResult result = Check(GetParam().text);
    EXPECT_TRUE(result.ok) << DescribeHexProblem("in.hex", result);
    EXPECT_EQ(result.dataRecords, GetParam().dataRecords);
    EXPECT_EQ(result.line, 0);
    EXPECT_TRUE(result.problem.empty());
}

// A byte order mark, blank lines before the first record, line ends after the last, either line
// end and any case of the hex digits are all accepted; the mixed-case file counts only two
// records.
INSTANTIATE_TEST_SUITE_P(Files, AcceptedHexTest,
    ::testing::Values(AcceptedCase { "crlf", HexFileText(kRecords, "\r\n"), 3 },
        AcceptedCase { "lf", HexFileText(kRecords, "\n"), 3 },
        AcceptedCase { "no_final_line_end", HexFileText(kRecords, "\r\n", false, false), 3 },
        AcceptedCase { "lower_case_digits", HexFileText(kRecords, "\r\n", true), 3 },
        AcceptedCase { "mixed_case_digits", Lines({ DataRecord(0, kRecords[0], true), kSecond, kEnd }), 2 },
        AcceptedCase { "byte_order_mark", "\xEF\xBB\xBF" + HexFileText(kRecords), 3 },
        AcceptedCase { "blank_lines_before_the_first_record", "\r\n\n\r\n" + HexFileText(kRecords), 3 },
        AcceptedCase { "line_ends_after_the_last_record", HexFileText(kRecords) + "\r\n\r\n\n", 3 },
        AcceptedCase { "one_data_record", Lines({ kFirst, kEnd }), 1 }),
    [](const auto& info) { return std::string(info.param.name); });

struct RefusedCase {
    const char* name;
    std::string text;
    // The 1-based line of the fault, or 0 when the problem concerns the whole file.
    int line;
    // A part of the problem text that must appear in it.
    std::string problemPart;
};

void PrintTo(const RefusedCase& c, std::ostream* os)
{
    *os << c.name;
}

class RefusedHexTest : public ::testing::TestWithParam<RefusedCase> { };

TEST_P(RefusedHexTest, IsRefusedWithTheLineAndTheReason)
{
    const RefusedCase& c = GetParam();
    const HexCheckResult result = Check(c.text);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.line, c.line) << result.problem;
    EXPECT_NE(result.problem.find(c.problemPart), std::string::npos) << result.problem;
    // A refused file counts no data records, even those before the faulty line.
    EXPECT_EQ(result.dataRecords, 0);
}

INSTANTIATE_TEST_SUITE_P(Files, RefusedHexTest,
    ::testing::Values(RefusedCase { "bad_checksum", Lines({ kFirst, WithWrongChecksum(), kEnd }), 2,
                          "expected " + RightChecksumOfSecond() },
        RefusedCase { "non_hex_character", Lines({ kFirst, kSecond.substr(0, 12) + "G" + kSecond.substr(13), kEnd }), 2,
            "'G' is not a hex digit" },
        RefusedCase { "no_colon", Lines({ kFirst.substr(1), kEnd }), 1, "starting with ':'" },
        // The count says 17 bytes where the line holds 16.
        RefusedCase {
            "byte_count_does_not_fit", Lines({ ":11" + kFirst.substr(3), kEnd }), 1, "does not fit the line" },
        RefusedCase { "record_too_short", Lines({ kFirst, ":0000", kEnd }), 2, "too short" },
        RefusedCase { "data_record_of_8_bytes",
            Lines({ kFirst, HexRecord(0x00, 0x10, { 1, 2, 3, 4, 5, 6, 7, 8 }), kEnd }), 2,
            "holds 8 bytes; the loader takes records of exactly 16 data bytes" },
        RefusedCase { "data_record_of_32_bytes",
            Lines({ HexRecord(0x00, 0, std::vector<std::uint8_t>(32, 0xA5)), kEnd }), 1, "holds 32 bytes" },
        RefusedCase { "extended_linear_address", Lines({ HexRecord(0x04, 0, { 0x00, 0x01 }), kFirst, kEnd }), 1,
            "0x04 (extended linear address) sets upper address 0x0001" },
        RefusedCase { "extended_linear_address_0000_after_data",
            Lines({ kFirst, HexRecord(0x04, 0, { 0x00, 0x00 }), kSecond, kEnd }), 2,
            "0x04 (extended linear address) after a data record" },
        RefusedCase { "extended_linear_address_of_4_bytes",
            Lines({ HexRecord(0x04, 0, { 0x00, 0x00, 0x00, 0x00 }), kFirst, kEnd }), 1,
            "0x04 (extended linear address) holds 4 bytes" },
        RefusedCase { "extended_segment_address", Lines({ HexRecord(0x02, 0, { 0x00, 0x00 }), kFirst, kEnd }), 1,
            "0x02 (extended segment address) is not supported" },
        RefusedCase { "start_linear_address_of_2_bytes", Lines({ kFirst, HexRecord(0x05, 0, { 0, 1 }), kEnd }), 2,
            "0x05 (start linear address) holds 2 bytes" },
        RefusedCase { "start_address_after_the_end", Lines({ kFirst, kEnd, HexRecord(0x05, 0, { 0, 0, 1, 0 }) }), 3,
            "after the end-of-file record" },
        RefusedCase { "unknown_record_type", Lines({ kFirst, HexRecord(0x06, 0, {}), kEnd }), 2,
            "0x06 (unknown) is not supported" },
        RefusedCase { "end_of_file_record_with_data", Lines({ kFirst, HexRecord(0x01, 0, { 0xAA }) }), 2,
            "end-of-file record holds data" },
        RefusedCase { "gap_between_records", Lines({ kFirst, DataRecord(0x0020, kRecords[1]), kEnd }), 2,
            "record address 0x0020 does not follow the previous record (0x0010 expected)" },
        RefusedCase { "records_out_of_order", Lines({ kSecond, kFirst, kEnd }), 2, "0x0000 does not follow" },
        RefusedCase { "missing_end_of_file_record", Lines({ kFirst, kSecond }), 0, "no end-of-file record" },
        RefusedCase { "record_after_the_end", Lines({ kFirst, kEnd, kSecond }), 3, "after the end-of-file record" },
        RefusedCase { "text_after_the_end", Lines({ kFirst, kEnd, "", "x" }), 4, "after the end-of-file record" },
        RefusedCase {
            "blank_line_between_records", Lines({ kFirst, "", kSecond, kEnd }), 2, "blank line between records" },
        RefusedCase { "line_too_long", Lines({ kFirst, ":" + std::string(90, '0'), kEnd }), 2,
            "line of 91 characters is too long" },
        RefusedCase { "no_data_records", Lines({ "", kEnd }), 0, "no data records" },
        RefusedCase { "empty_file", "", 0, "no end-of-file record" }),
    [](const auto& info) { return std::string(info.param.name); });

// What toolchains write around the data: records without data that the loader passes over.
const std::string kLinearAddress0000 = ":020000040000FA";
// A start linear address record with its four bytes of address.
const std::string kStartLinear = HexRecord(0x05, 0, { 0x00, 0x00, 0x01, 0x41 });
// A start segment address record of type 0x03, also four bytes.
const std::string kStartSegment = HexRecord(0x03, 0, { 0x00, 0x00, 0x01, 0x00 });

struct ToolchainCase {
    const char* name;
    std::string text;
    std::vector<SkippedRecord> skipped; // line and type; where its line lies is checked by the text
    std::string loadable; // what the scanner is to see
    // The summary DescribeSkippedRecords must give, empty when nothing was skipped.
    std::string description;
};

void PrintTo(const ToolchainCase& c, std::ostream* os)
{
    *os << c.name;
}

class ToolchainHexTest : public ::testing::TestWithParam<ToolchainCase> { };

// Skipped records are listed with their 1-based line and type, and LoadableHexText gives the text
// with their lines and line ends removed, the byte order mark and every other line kept as they
// were.
TEST_P(ToolchainHexTest, RecordsWithoutDataAreSkippedAndNeverReachTheScanner)
{
    const ToolchainCase& c = GetParam();
    const HexCheckResult result = Check(c.text);
    ASSERT_TRUE(result.ok) << DescribeHexProblem("in.hex", result);
    // Each case holds exactly kFirst and kSecond as data.
    EXPECT_EQ(result.dataRecords, 2);
    ASSERT_EQ(result.skipped.size(), c.skipped.size());
    for (std::size_t i = 0; i < c.skipped.size(); ++i) {
        EXPECT_EQ(result.skipped[i].line, c.skipped[i].line) << i;
        EXPECT_EQ(result.skipped[i].type, c.skipped[i].type) << i;
    }
    const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(c.text.data()), c.text.size());
    const std::vector<std::uint8_t> loadable = LoadableHexText(bytes, result);
    EXPECT_EQ(std::string(loadable.begin(), loadable.end()), c.loadable);
    EXPECT_EQ(DescribeSkippedRecords("firmware.hex", result), c.description);
}

// Linear address 0000 is skipped in lower-case hex too, and without a final line end the
// end-of-file record stays last with nothing after it.
INSTANTIATE_TEST_SUITE_P(Files, ToolchainHexTest,
    ::testing::Values(
        ToolchainCase { "leading_linear_address_and_start_address",
            Lines({ kLinearAddress0000, kFirst, kSecond, kStartLinear, kEnd }), { { 1, 0x04 }, { 4, 0x05 } },
            Lines({ kFirst, kSecond, kEnd }),
            "firmware.hex: 2 records without data skipped (extended linear address 0000, start linear address)" },
        ToolchainCase { "start_segment_address_lf", Lines({ kFirst, kSecond, kStartSegment, kEnd }, "\n"),
            { { 3, 0x03 } }, Lines({ kFirst, kSecond, kEnd }, "\n"),
            "firmware.hex: 1 record without data skipped (start segment address)" },
        // Each kind is named once, however often it comes.
        ToolchainCase { "two_leading_linear_addresses_lower_case",
            Lines({ ":020000040000fa", kLinearAddress0000, kFirst, kSecond, kEnd }), { { 1, 0x04 }, { 2, 0x04 } },
            Lines({ kFirst, kSecond, kEnd }),
            "firmware.hex: 2 records without data skipped (extended linear address 0000)" },
        ToolchainCase { "byte_order_mark_and_no_final_line_end",
            "\xEF\xBB\xBF" + kLinearAddress0000 + "\r\n" + kFirst + "\r\n" + kSecond + "\r\n" + kStartLinear + "\r\n"
                + kEnd,
            { { 1, 0x04 }, { 4, 0x05 } }, "\xEF\xBB\xBF" + kFirst + "\r\n" + kSecond + "\r\n" + kEnd,
            "firmware.hex: 2 records without data skipped (extended linear address 0000, start linear address)" },
        ToolchainCase {
            "nothing_to_skip", Lines({ kFirst, kSecond, kEnd }), {}, Lines({ kFirst, kSecond, kEnd }), "" }),
    [](const auto& info) { return std::string(info.param.name); });

// Checks of real paths, run inside a scratch directory.
class HexFileCheckFileTest : public ScratchDirTest { };

// Something that is not a readable HEX file, named as one: the user learns what it is.
struct NotAFileCase {
    const char* name;
    // An empty path means it could not be made, and the test stops.
    std::function<std::string()> make; // makes it in the scratch folder; returns its path
    // The exact problem text the check must give.
    std::string problem;
};

void PrintTo(const NotAFileCase& c, std::ostream* os)
{
    *os << c.name;
}

class NotAHexFileTest : public HexFileCheckFileTest, public ::testing::WithParamInterface<NotAFileCase> { };

TEST_P(NotAHexFileTest, IsRefusedWithTheReasonAndWithoutWaiting)
{
    const std::string path = GetParam().make();
    ASSERT_FALSE(path.empty());
    // The check runs on its own thread so that a check blocked in opening the path cannot hang the
    // test; it gets ten seconds.
    auto check = std::async(std::launch::async, [&path] { return CheckHexFile(path); });
    if (check.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        // A check stuck in opening a FIFO is let go before the test fails.
        ::close(::open(path.c_str(), O_WRONLY | O_NONBLOCK));
        // The writer opened above lets the blocked open go on, so the future's destructor, which
        // waits for the async task, can return after FAIL.
        FAIL() << "the check waited for someone to write to " << path;
    }
    const HexCheckResult result = check.get();
    EXPECT_FALSE(result.ok);
    // These problems concern the file as a whole, so no line is named.
    EXPECT_EQ(result.line, 0);
    EXPECT_EQ(result.problem, GetParam().problem);
}

// Binding makes a socket entry under the name, which stays after the descriptor is closed; an
// empty string is returned if binding fails.
std::string UnixSocket(const std::string& name)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // snprintf keeps the name within sun_path and ends it with a NUL.
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", name.c_str());
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return bound ? name : std::string();
}

// A file of that length whose blocks hold nothing: it takes no room on the disk.
std::string SparseFile(const std::string& name, off_t size)
{
    // ftruncate gives the file its length without writing any data; an empty string is returned on
    // failure.
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const bool made = fd >= 0 && ::ftruncate(fd, size) == 0;
    if (fd >= 0)
        ::close(fd);
    return made ? name : std::string();
}

// 2 << 30 is 2147483648 bytes, which is 2048.0 MiB, against a cap of 64 MiB.
INSTANTIATE_TEST_SUITE_P(Kinds, NotAHexFileTest,
    ::testing::Values(NotAFileCase { "missing", [] { return std::string("no-such-file.hex"); }, "does not exist" },
        NotAFileCase { "missing_folder", [] { return std::string("no-such-folder/app.hex"); }, "does not exist" },
        NotAFileCase { "directory",
            [] { return ::mkdir("app.hex", 0700) == 0 ? std::string("app.hex") : std::string(); },
            "is a directory, not a HEX file" },
        NotAFileCase { "fifo_with_no_writer",
            [] { return ::mkfifo("app.hex", 0600) == 0 ? std::string("app.hex") : std::string(); },
            "is a FIFO (named pipe), not a HEX file; the loader reads a regular file" },
        NotAFileCase { "device", [] { return std::string("/dev/null"); }, "is a device or a socket, not a HEX file" },
        NotAFileCase { "socket", [] { return UnixSocket("app.hex"); }, "is a device or a socket, not a HEX file" },
        // Its size alone refuses it: nothing of it is read (it holds no data, only a length).
        NotAFileCase { "two_gibibytes",
            [] { return SparseFile("app.hex", off_t { 2 } << 30); },
            "is too large for a HEX file of this loader: 2048.0 MiB, at most 64 MiB" },
        // Root cannot read it either: the kernel refuses a read at an unmapped address.
        NotAFileCase { "read_error", [] { return std::string("/proc/self/mem"); },
            std::string("cannot be read: ") + std::strerror(EIO) }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HexFileCheckFileTest, FileWithoutReadPermissionSaysSo)
{
    ASSERT_NO_FATAL_FAILURE(WriteTextFile("app.hex", HexFileText(kRecords)));
    // Mode 0200 lets the owner write the file but not read it.
    ASSERT_EQ(::chmod("app.hex", 0200), 0);
    // The folder lets everybody in; only the file itself refuses. Root reads anything, so the
    // check runs as a user that permissions stop.
    ASSERT_EQ(::chmod(scratch.Path().c_str(), 0755), 0);
    const std::string path = scratch.Path() + "/app.hex";
    // The check as that user must give exactly this problem text.
    const int outcome = RunUnprivileged(
        [&path] { return CheckHexFile(path).problem == "cannot be read: permission denied" ? 0 : 1; });
    EXPECT_EQ(outcome, 0);
}

TEST_F(HexFileCheckFileTest, CheckOfAnOpenFileLeavesItAtItsStart)
{
    struct Case {
        std::string text;
        bool ok;
    };
    for (const Case& c :
        { Case { HexFileText(kRecords), true }, Case { Lines({ kFirst, "", kSecond, kEnd }), false } }) {
        ASSERT_NO_FATAL_FAILURE(WriteTextFile("in.hex", c.text));
        File file;
        ASSERT_TRUE(file.Open("in.hex", "rb"));
        std::uint8_t byte = 0;
        // Seven bytes are read first, so the file no longer sits at its start when the check
        // begins.
        for (int i = 0; i < 7; ++i)
            ASSERT_EQ(file.ReadByte(byte), File::ReadResult::Byte);

        // Whether the file is accepted or refused, the check leaves it at its start: reading on
        // yields the whole text.
        const HexCheckResult result = CheckHexFile(file);
        EXPECT_EQ(result.ok, c.ok) << result.problem;
        // Read on from wherever the check left the file.
        std::string rest;
        while (file.ReadByte(byte) == File::ReadResult::Byte)
            rest += static_cast<char>(byte);
        EXPECT_EQ(rest, c.text);
        file.Close();
    }
}

TEST_F(HexFileCheckFileTest, CheckByPathMatchesTheTextCheck)
{
    ASSERT_NO_FATAL_FAILURE(WriteTextFile("in.hex", Lines({ kFirst, WithWrongChecksum(), kEnd })));
    const HexCheckResult result = CheckHexFile("in.hex");
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.line, 2);
}

TEST(DescribeHexProblemTest, NamesTheFileAndTheLineWhenThereIsOne)
{
    HexCheckResult onLine;
    onLine.line = 7;
    onLine.problem = "blank line between records";
    EXPECT_EQ(DescribeHexProblem("app.hex", onLine), "app.hex: line 7: blank line between records");

    HexCheckResult wholeFile;
    wholeFile.problem = "no data records";
    EXPECT_EQ(DescribeHexProblem("app.hex", wholeFile), "app.hex: no data records");
}

} // namespace
