/*
 * Reads a HEX file into memory and decides whether it loads as written. CheckHexText walks the
 * text line by line: ParseRecord checks each record's digits, length and checksum, and
 * CheckRecordKind gives it a role of data, end-of-file or skipped. Data records must be 16 bytes
 * each, with addresses running on without a gap, while records without data pass only as start
 * addresses or a leading upper address 0000 and are listed with their byte spans. ReadHexFile and
 * ReadOpenFile fill the byte vector that CheckHexText takes, and LoadableHexText uses the recorded
 * spans to cut the skipped lines out of that same text. The first failing line ends the check with
 * its line number and reason.
 */
#include "engine/HexFileCheck.h"

#include "engine/Sha256.h"

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace {

// Every data record must carry exactly this many bytes, and nextAddress advances by it, so records
// at 0x0000, 0x0010 and 0x0020 follow one another.
constexpr std::size_t kRecordDataBytes = 16;
// The scanner keeps at most this many characters between two record marks.
constexpr std::size_t kLongestLine = 80;
// 64 MiB (64 << 20 = 67108864 bytes); both the size test before reading and the byte count while
// reading refuse anything larger.
constexpr std::size_t kLargestFile = 64u << 20;
constexpr std::uint8_t kDataRecord = 0x00;
constexpr std::uint8_t kEndOfFileRecord = 0x01;
constexpr std::uint8_t kStartSegmentAddress = 0x03;
constexpr std::uint8_t kExtendedLinearAddress = 0x04;
constexpr std::uint8_t kStartLinearAddress = 0x05;
// A start address record carries 4 data bytes and an extended address record 2;
// CheckRecordWithoutData refuses any other count.
constexpr std::size_t kStartAddressBytes = 4;
constexpr std::size_t kUpperAddressBytes = 2;

// Returns nullopt for any non-hex character; ParseRecord uses it first to reject the line and
// then, once every digit has passed, decodes with a bare dereference.
std::optional<std::uint8_t> NibbleOf(char ch)
{
    if (ch >= '0' && ch <= '9')
        return static_cast<std::uint8_t>(ch - '0');
    if (ch >= 'A' && ch <= 'F')
        return static_cast<std::uint8_t>(ch - 'A' + 10);
    if (ch >= 'a' && ch <= 'f')
        return static_cast<std::uint8_t>(ch - 'a' + 10);
    return std::nullopt;
}

// Prints at least four upper-case digits and wider values in full, e.g. 0x12345 gives "0x12345",
// which the 16-byte buffer holds.
std::string Hex4(unsigned value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", value);
    return text;
}

std::string Hex2(unsigned value)
{
    char text[8];
    // The value is masked to its low byte so the text is always two digits, e.g. 0x1A3 prints as
    // "0xA3".
    std::snprintf(text, sizeof text, "0x%02X", value & 0xFFu);
    return text;
}

// Printable ASCII is shown quoted, e.g. 'G'; a control or non-ASCII byte such as a tab is shown as
// "byte 0x09".
std::string Shown(char ch)
{
    const auto byte = static_cast<unsigned char>(ch);
    if (byte >= 0x20 && byte < 0x7F)
        return std::string("'") + ch + "'";
    char text[16];
    std::snprintf(text, sizeof text, "byte 0x%02X", byte);
    return text;
}

// Names the record types that can reach a message; 0x02 is named only for the refusal text,
// because CheckRecordKind never accepts it.
const char* RecordTypeName(std::uint8_t type)
{
    switch (type) {
    case 0x02: return "extended segment address";
    case 0x03: return "start segment address";
    case 0x04: return "extended linear address";
    case 0x05: return "start linear address";
    default: return "unknown";
    }
}

HexCheckResult Refuse(int line, std::string problem)
{
    HexCheckResult result;
    result.line = line;
    result.problem = std::move(problem);
    return result;
}

// Keeps only what the role checks need from one parsed record; data bytes beyond the first two are
// not kept.
struct Record {
    std::uint8_t type = 0;
    unsigned address = 0;
    std::size_t dataBytes = 0;
    unsigned firstWord = 0; // the first two data bytes, high first: an extended address's upper address
};

// Checks one record line (without its line end). Empty problem when it is well formed.
std::string ParseRecord(std::string_view line, Record& record)
{
    // line is never empty here, because CheckHexText passes over empty lines before calling, so
    // front() is defined.
    if (line.front() != ':')
        return "expected a record starting with ':', found " + Shown(line.front());
    const std::string_view digits = line.substr(1);
    // Non-hex characters are reported before the length check, so a stray space is named instead
    // of being reported as an odd digit count.
    for (const char ch : digits) {
        if (!NibbleOf(ch))
            return Shown(ch) + " is not a hex digit";
    }
    // Ten digits is the smallest record: count, two address bytes, type and checksum, which makes
    // five bytes and no data.
    if (digits.size() % 2 != 0 || digits.size() < 10)
        return "record of " + std::to_string(digits.size()) + " hex digits is too short or odd";
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < digits.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(*NibbleOf(digits[i]) * 16 + *NibbleOf(digits[i + 1])));
    const std::size_t count = bytes[0];
    // Example: a count of 0x10 needs 16 + 5 = 21 bytes, i.e. 42 hex digits after the colon.
    if (bytes.size() != count + 5) {
        return "byte count " + Hex2(static_cast<unsigned>(count)) + " does not fit the line (" + std::to_string(count)
            + " data bytes need " + std::to_string(2 * (count + 5)) + " hex digits, the line has "
            + std::to_string(digits.size()) + ")";
    }
    unsigned sum = 0;
    for (std::size_t i = 0; i + 1 < bytes.size(); ++i)
        sum += bytes[i];
    // The checksum is the two's complement of the low byte of the sum of all bytes before it; for
    // :00000001FF the sum is 0x01, so 0x100 - 0x01 = 0xFF is expected. The outer mask makes a sum
    // whose low byte is 0 expect 0x00, not 0x100.
    const unsigned expected = (0x100u - (sum & 0xFFu)) & 0xFFu;
    if (bytes.back() != expected)
        return "bad checksum " + Hex2(bytes.back()) + ", expected " + Hex2(expected);
    record.type = bytes[3];
    // The 16-bit address is stored high byte first.
    record.address = static_cast<unsigned>(bytes[1]) << 8 | bytes[2];
    record.dataBytes = count;
    // Only address records use firstWord. With fewer than two data bytes it keeps its default 0,
    // and CheckRecordWithoutData refuses such a record by its count anyway.
    if (count >= 2)
        record.firstWord = static_cast<unsigned>(bytes[4]) << 8 | bytes[5];
    return {};
}

// Skipped marks a record that is accepted but left out of what is loaded.
enum class RecordRole { Data, EndOfFile, Skipped };

std::string TypeText(std::uint8_t type)
{
    return "record type " + Hex2(type) + " (" + RecordTypeName(type) + ")";
}

// A record without data is passed over only where it cannot change what is loaded: start
// addresses anywhere before the end, an upper address of 0000 before the first data record.
std::string CheckRecordWithoutData(const Record& record, bool dataSeen)
{
    // The dataSeen test is not applied to start addresses, so they are accepted anywhere before
    // the end-of-file record.
    if (record.type == kStartSegmentAddress || record.type == kStartLinearAddress) {
        if (record.dataBytes != kStartAddressBytes)
            return TypeText(record.type) + " holds " + std::to_string(record.dataBytes) + " bytes; it takes 4";
        return {};
    }
    // Only an extended linear address record reaches this point; its upper address must be 0000
    // and no data record may come before it.
    if (record.dataBytes != kUpperAddressBytes)
        return TypeText(record.type) + " holds " + std::to_string(record.dataBytes) + " bytes; it takes 2";
    // Example: :020000040800F2 sets upper address 0x0800 and is refused.
    if (record.firstWord != 0) {
        return TypeText(record.type) + " sets upper address " + Hex4(record.firstWord)
            + "; the loader loads only the first 64 KiB, where the upper address is 0000";
    }
    if (dataSeen) {
        return TypeText(record.type)
            + " after a data record is not supported; only a leading one with upper address 0000 is skipped";
    }
    return {};
}

// The record's role in a loadable file; a problem when it has none.
std::string CheckRecordKind(const Record& record, bool dataSeen, RecordRole& role)
{
    // role is set before the size check, but CheckHexText refuses the line whenever a problem
    // comes back, so role matters only on success.
    switch (record.type) {
    case kDataRecord:
        role = RecordRole::Data;
        if (record.dataBytes != kRecordDataBytes) {
            return "data record holds " + std::to_string(record.dataBytes)
                + " bytes; the loader takes records of exactly 16 data bytes";
        }
        return {};
    case kEndOfFileRecord:
        role = RecordRole::EndOfFile;
        if (record.dataBytes != 0)
            return "end-of-file record holds data";
        return {};
    case kStartSegmentAddress:
    case kStartLinearAddress:
    case kExtendedLinearAddress: role = RecordRole::Skipped; return CheckRecordWithoutData(record, dataSeen);
    default: break;
    }
    // Any other type, including 0x02 extended segment address, is refused.
    return TypeText(record.type)
        + " is not supported; the loader takes data records of 16 bytes and the end-of-file record, and skips "
          "start addresses and a leading extended linear address 0000";
}

// An extended linear address is only ever accepted with 0000, so the name states that value.
const char* SkippedKindName(std::uint8_t type)
{
    return type == kExtendedLinearAddress ? "extended linear address 0000" : RecordTypeName(type);
}

} // namespace

// Returns at the first problem; an accepted result has ok set, the number of data records, and the
// skipped records with their spans in the original buffer.
HexCheckResult CheckHexText(std::span<const std::uint8_t> bytes)
{
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // A UTF-8 byte order mark is dropped. Offsets below still count from the start of bytes, so
    // the skipped spans stay correct for the original buffer.
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);

    int lineNumber = 0;
    int dataRecords = 0;
    std::vector<SkippedRecord> skipped;
    // The target places records by their order on the line, not by address: a record must follow
    // the one before it without a gap, or its data would land somewhere else than the file says.
    std::optional<unsigned> nextAddress;
    bool endSeen = false;
    // Together with endSeen, this lets blank lines stand before the first record and after the
    // end-of-file record, but not between records.
    bool recordSeen = false;
    while (!text.empty()) {
        ++lineNumber;
        const std::size_t lineOffset = bytes.size() - text.size();
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A last line with no '\n' takes the rest of the text, so the loop ends after it.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // The span includes the line end and is taken before the '\r' is dropped, e.g. 17 bytes
        // for a 15-character record ending in "\r\n".
        const std::size_t lineSpan = bytes.size() - text.size() - lineOffset;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);

        // The length is counted without the '\r'; a 16-byte data record is 43 characters, well
        // within kLongestLine.
        if (line.size() > kLongestLine)
            return Refuse(lineNumber, "line of " + std::to_string(line.size()) + " characters is too long");
        if (line.empty()) {
            if (recordSeen && !endSeen)
                return Refuse(lineNumber, "blank line between records");
            continue;
        }
        // Any non-blank line after the end-of-file record is refused, even a second end-of-file
        // record.
        if (endSeen)
            return Refuse(lineNumber, "data after the end-of-file record");

        Record record;
        if (std::string problem = ParseRecord(line, record); !problem.empty())
            return Refuse(lineNumber, problem);
        RecordRole role = RecordRole::Data;
        // dataRecords > 0 tells CheckRecordWithoutData whether a data record came before this one.
        if (std::string problem = CheckRecordKind(record, dataRecords > 0, role); !problem.empty())
            return Refuse(lineNumber, problem);
        recordSeen = true;
        if (role == RecordRole::EndOfFile) {
            endSeen = true;
            continue;
        }
        if (role == RecordRole::Skipped) {
            // offset and lineSpan let LoadableHexText cut exactly this line, with its line end,
            // out of the text.
            skipped.push_back({ lineNumber, record.type, lineOffset, lineSpan });
            continue;
        }
        // The first data record may start at any address; each later one must start where the
        // previous one ended, e.g. 0x0010 after a record at 0x0000.
        if (nextAddress && record.address != *nextAddress) {
            return Refuse(lineNumber,
                "record address " + Hex4(record.address) + " does not follow the previous record (" + Hex4(*nextAddress)
                    + " expected); the loader sends records one after another, so data "
                      "after a gap or a jump would be loaded at other addresses");
        }
        // A record at 0xFFF0 sets 0x10000, which no 16-bit record address can equal, so any data
        // record after it is refused.
        nextAddress = record.address + kRecordDataBytes;
        ++dataRecords;
    }
    if (!endSeen)
        return Refuse(0, "no end-of-file record (:00000001FF) at the end");
    if (dataRecords == 0)
        return Refuse(0, "no data records");
    HexCheckResult result;
    result.ok = true;
    result.dataRecords = dataRecords;
    result.skipped = std::move(skipped);
    return result;
}

namespace {

// The whole content of an open file, from its start; the file is left at its start again.
HexCheckResult ReadOpenFile(File& file, std::vector<std::uint8_t>& bytes)
{
    // Cleared first so the content read starts empty, whatever the caller passed in.
    bytes.clear();
    if (!file.IsOpen() || !file.Rewind())
        return Refuse(0, "cannot be read");
    std::uint8_t byte = 0;
    for (;;) {
        const auto read = file.ReadByte(byte);
        if (read == File::ReadResult::End)
            break;
        if (read == File::ReadResult::Error) {
            const std::string error = file.LastErrorText();
            file.Rewind();
            return Refuse(0, "cannot be read: " + error);
        }
        // The limit is tested before storing, so a file of exactly kLargestFile bytes is accepted
        // and only a byte beyond it refuses.
        if (bytes.size() >= kLargestFile) {
            file.Rewind();
            return Refuse(0, "is too large for a HEX file of this loader");
        }
        bytes.push_back(byte);
    }
    // Every exit after the open test rewinds, so the file is left at its start.
    file.Rewind();
    HexCheckResult read;
    read.ok = true;
    return read;
}

} // namespace

// Checks only when reading succeeded; otherwise the read's refusal is returned unchanged.
HexCheckResult CheckHexFile(File& file)
{
    std::vector<std::uint8_t> bytes;
    const HexCheckResult read = ReadOpenFile(file, bytes);
    return read.ok ? CheckHexText(bytes) : read;
}

HexCheckResult ReadHexFile(const std::string& path, std::vector<std::uint8_t>& bytes)
{
    bytes.clear();
    File file;
    switch (file.OpenForReading(path)) {
    case File::OpenResult::Opened: break;
    case File::OpenResult::Missing: return Refuse(0, "does not exist");
    case File::OpenResult::NoPermission: return Refuse(0, "cannot be read: permission denied");
    case File::OpenResult::Directory: return Refuse(0, "is a directory, not a HEX file");
    case File::OpenResult::Fifo:
        return Refuse(0, "is a FIFO (named pipe), not a HEX file; the loader reads a regular file");
    case File::OpenResult::OtherKind: return Refuse(0, "is a device or a socket, not a HEX file");
    case File::OpenResult::Failed:
        return Refuse(0, "cannot be opened: " + file.LastErrorText());
    }
    // A regular file: its size says at once whether it can be a HEX file of this loader, where
    // reading a huge one up to the limit would take a long while. A file that grows meanwhile is
    // still cut off by the read.
    std::error_code error;
    // The path is UTF-8 on every platform: a path of char8_t says so to the library.
    const std::filesystem::path fsPath(std::u8string(path.begin(), path.end()));
    // When the size cannot be found, error is set and the code goes on to reading, where
    // kLargestFile still bounds the bytes stored.
    if (const std::uintmax_t size = std::filesystem::file_size(fsPath, error); !error && size > kLargestFile) {
        char text[120];
        std::snprintf(text, sizeof text, "is too large for a HEX file of this loader: %.1f MiB, at most %zu MiB",
            static_cast<double>(size) / (1 << 20), kLargestFile >> 20);
        return Refuse(0, text);
    }
    return ReadOpenFile(file, bytes);
}

HexCheckResult CheckHexFile(const std::string& path)
{
    std::vector<std::uint8_t> bytes;
    const HexCheckResult read = ReadHexFile(path, bytes);
    return read.ok ? CheckHexText(bytes) : read;
}

HexCheckResult ReadAndCheckHexFile(const std::string& path, HexText& text)
{
    std::vector<std::uint8_t> bytes;
    const HexCheckResult read = ReadHexFile(path, bytes);
    if (!read.ok)
        return read;
    // The SHA-256 is taken from the bytes as read, before skipped lines are cut out. It is set,
    // and the text is assigned, even when the check refuses the file; only a read failure leaves
    // text untouched.
    HexCheckResult result = CheckHexText(bytes);
    result.fileSha256 = Sha256::HexOf(bytes);
    // What is held is what loads: the records without data that the check passed over are left out.
    if (result.ok && !result.skipped.empty())
        bytes = LoadableHexText(bytes, result);
    text.Assign(path, std::move(bytes));
    return result;
}

std::string DescribeHexProblem(const std::string& fileName, const HexCheckResult& result)
{
    if (result.line > 0)
        return fileName + ": line " + std::to_string(result.line) + ": " + result.problem;
    return fileName + ": " + result.problem;
}

// Copies the text in pieces between the skipped spans, which must come in increasing offset order,
// as CheckHexText records them.
std::vector<std::uint8_t> LoadableHexText(std::span<const std::uint8_t> text, const HexCheckResult& result)
{
    std::vector<std::uint8_t> loadable;
    loadable.reserve(text.size());
    std::size_t from = 0;
    for (const SkippedRecord& record : result.skipped) {
        // A span that overlaps the previous one or runs past the text stops the cutting, and the
        // rest of the text is copied unchanged.
        if (record.offset < from || record.offset + record.length > text.size())
            break; // not a result of this text
        loadable.insert(loadable.end(), text.begin() + static_cast<std::ptrdiff_t>(from),
            text.begin() + static_cast<std::ptrdiff_t>(record.offset));
        from = record.offset + record.length;
    }
    loadable.insert(loadable.end(), text.begin() + static_cast<std::ptrdiff_t>(from), text.end());
    return loadable;
}

std::string DescribeSkippedRecords(const std::string& fileName, const HexCheckResult& result)
{
    if (result.skipped.empty())
        return {};
    std::string kinds;
    // For each entry it looks back for an earlier one of the same type, so each kind is named once
    // in first-seen order, while the count below includes every skipped record.
    for (std::size_t i = 0; i < result.skipped.size(); ++i) {
        const std::uint8_t type = result.skipped[i].type;
        bool named = false;
        for (std::size_t j = 0; j < i; ++j)
            named = named || result.skipped[j].type == type;
        if (!named)
            kinds += (kinds.empty() ? "" : ", ") + std::string(SkippedKindName(type));
    }
    const std::size_t count = result.skipped.size();
    return fileName + ": " + std::to_string(count) + (count == 1 ? " record" : " records") + " without data skipped ("
        + kinds + ")";
}
