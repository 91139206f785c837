#include "engine/HexFileCheck.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

namespace {

constexpr std::size_t kRecordDataBytes = 16;
// The scanner keeps at most this many characters between two record marks.
constexpr std::size_t kLongestLine = 80;
constexpr std::size_t kLargestFile = 64u << 20;
constexpr std::uint8_t kDataRecord = 0x00;
constexpr std::uint8_t kEndOfFileRecord = 0x01;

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

std::string Hex4(unsigned value)
{
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", value);
    return text;
}

std::string Hex2(unsigned value)
{
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value & 0xFFu);
    return text;
}

std::string Shown(char ch)
{
    const auto byte = static_cast<unsigned char>(ch);
    if (byte >= 0x20 && byte < 0x7F)
        return std::string("'") + ch + "'";
    char text[16];
    std::snprintf(text, sizeof text, "byte 0x%02X", byte);
    return text;
}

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

struct Record {
    std::uint8_t type = 0;
    unsigned address = 0;
    std::size_t dataBytes = 0;
};

// Checks one record line (without its line end). Empty problem when it is well formed.
std::string ParseRecord(std::string_view line, Record& record)
{
    if (line.front() != ':')
        return "expected a record starting with ':', found " + Shown(line.front());
    const std::string_view digits = line.substr(1);
    for (const char ch : digits) {
        if (!NibbleOf(ch))
            return Shown(ch) + " is not a hex digit";
    }
    if (digits.size() % 2 != 0 || digits.size() < 10)
        return "record of " + std::to_string(digits.size()) + " hex digits is too short or odd";
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < digits.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(*NibbleOf(digits[i]) * 16 + *NibbleOf(digits[i + 1])));
    const std::size_t count = bytes[0];
    if (bytes.size() != count + 5) {
        return "byte count " + Hex2(static_cast<unsigned>(count)) + " does not fit the line (" + std::to_string(count)
            + " data bytes need " + std::to_string(2 * (count + 5)) + " hex digits, the line has "
            + std::to_string(digits.size()) + ")";
    }
    unsigned sum = 0;
    for (std::size_t i = 0; i + 1 < bytes.size(); ++i)
        sum += bytes[i];
    const unsigned expected = (0x100u - (sum & 0xFFu)) & 0xFFu;
    if (bytes.back() != expected)
        return "bad checksum " + Hex2(bytes.back()) + ", expected " + Hex2(expected);
    record.type = bytes[3];
    record.address = static_cast<unsigned>(bytes[1]) << 8 | bytes[2];
    record.dataBytes = count;
    return {};
}

std::string CheckRecordKind(const Record& record)
{
    if (record.type == kDataRecord && record.dataBytes != kRecordDataBytes) {
        return "data record holds " + std::to_string(record.dataBytes)
            + " bytes; the loader takes records of exactly 16 data bytes";
    }
    if (record.type == kEndOfFileRecord && record.dataBytes != 0)
        return "end-of-file record holds data";
    if (record.type != kDataRecord && record.type != kEndOfFileRecord) {
        return "record type " + Hex2(record.type) + " (" + RecordTypeName(record.type)
            + ") is not supported; the loader takes only data records of 16 bytes and the end-of-file record";
    }
    return {};
}

} // namespace

HexCheckResult CheckHexText(std::span<const std::uint8_t> bytes)
{
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);

    int lineNumber = 0;
    int dataRecords = 0;
    // The target places records by their order on the line, not by address: a record must follow
    // the one before it without a gap, or its data would land somewhere else than the file says.
    std::optional<unsigned> nextAddress;
    bool endSeen = false;
    bool recordSeen = false;
    while (!text.empty()) {
        ++lineNumber;
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);

        if (line.size() > kLongestLine)
            return Refuse(lineNumber, "line of " + std::to_string(line.size()) + " characters is too long");
        if (line.empty()) {
            if (recordSeen && !endSeen)
                return Refuse(lineNumber, "blank line between records");
            continue;
        }
        if (endSeen)
            return Refuse(lineNumber, "data after the end-of-file record");

        Record record;
        if (std::string problem = ParseRecord(line, record); !problem.empty())
            return Refuse(lineNumber, problem);
        if (std::string problem = CheckRecordKind(record); !problem.empty())
            return Refuse(lineNumber, problem);
        recordSeen = true;
        if (record.type == kEndOfFileRecord) {
            endSeen = true;
            continue;
        }
        if (nextAddress && record.address != *nextAddress) {
            return Refuse(lineNumber,
                "record address " + Hex4(record.address) + " does not follow the previous record (" + Hex4(*nextAddress)
                    + " expected); the loader sends records one after another, so data "
                      "after a gap or a jump would be loaded at other addresses");
        }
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
    return result;
}

namespace {

// The whole content of an open file, from its start; the file is left at its start again.
HexCheckResult ReadOpenFile(File& file, std::vector<std::uint8_t>& bytes)
{
    bytes.clear();
    if (!file.IsOpen() || !file.Rewind())
        return Refuse(0, "cannot be read");
    std::uint8_t byte = 0;
    for (;;) {
        const auto read = file.ReadByte(byte);
        if (read == File::ReadResult::End)
            break;
        if (read == File::ReadResult::Error) {
            const int error = file.LastErrno();
            file.Rewind();
            return Refuse(0, std::string("cannot be read: ") + std::strerror(error));
        }
        if (bytes.size() >= kLargestFile) {
            file.Rewind();
            return Refuse(0, "is too large for a HEX file of this loader");
        }
        bytes.push_back(byte);
    }
    file.Rewind();
    HexCheckResult read;
    read.ok = true;
    return read;
}

} // namespace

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
        return Refuse(0, std::string("cannot be opened: ") + std::strerror(file.LastErrno()));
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
    text.Assign(path, std::move(bytes));
    return CheckHexText(text.Bytes());
}

std::string DescribeHexProblem(const std::string& fileName, const HexCheckResult& result)
{
    if (result.line > 0)
        return fileName + ": line " + std::to_string(result.line) + ": " + result.problem;
    return fileName + ": " + result.problem;
}
