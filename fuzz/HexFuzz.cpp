// libFuzzer target: the HEX check and the record scanner on any bytes.
//
// What must hold for every input:
// - neither the check nor the scanner crashes or reads or writes beyond a buffer (the sanitizers
//   and the bounds-checked arrays stop the run);
// - the scanner consumes exactly one character per call, keeps its line position within its line
//   buffer, and completes one record for every record mark after the first;
// - the check of the bytes as a file says the same as the check of the bytes as text;
// - a file that passes the check yields, from the scanner over what the loader loads of it (the
//   file without its skipped records without data), exactly its data records as a decoding of
//   their own finds them: the same data in the same order, numbered 1, 2, 3 and so on, and their
//   addresses follow each other, so that record n lands where the file puts it.
//
// Random changes almost never keep a record's byte count and checksum right, so every input is
// also tried with both put right in each record line; that is what brings changed files, records
// of other lengths among them, past the check.
#include "engine/HexFileCheck.h"
#include "engine/HexRecordScanner.h"
#include "engine/LoaderState.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

void Require(bool holds, const char* what)
{
    if (holds)
        return;
    std::fprintf(stderr, "property broken: %s\n", what);
    std::abort();
}

// The independent decoding: an Intel HEX record is ':', then pairs of hex digits: byte count,
// address (two bytes), record type, the data bytes, checksum.

std::optional<std::uint8_t> Nibble(char ch)
{
    if (ch >= '0' && ch <= '9')
        return static_cast<std::uint8_t>(ch - '0');
    if (ch >= 'a' && ch <= 'f')
        return static_cast<std::uint8_t>(ch - 'a' + 10);
    if (ch >= 'A' && ch <= 'F')
        return static_cast<std::uint8_t>(ch - 'A' + 10);
    return std::nullopt;
}

// The bytes of one record line (without its line end), or nothing when it is not one.
std::optional<Bytes> RecordBytes(std::string_view line)
{
    if (line.size() < 11 || line[0] != ':' || (line.size() - 1) % 2 != 0)
        return std::nullopt;
    Bytes bytes;
    for (std::size_t i = 1; i < line.size(); i += 2) {
        const auto high = Nibble(line[i]);
        const auto low = Nibble(line[i + 1]);
        if (!high || !low)
            return std::nullopt;
        bytes.push_back(static_cast<std::uint8_t>(*high << 4 | *low));
    }
    if (bytes.size() != static_cast<std::size_t>(bytes[0]) + 5)
        return std::nullopt;
    return bytes;
}

std::string_view WithoutByteOrderMark(std::string_view text)
{
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    return text;
}

// Calls visit(line) for every line, without its "\n" or "\r\n".
template <typename Visit> void ForEachLine(std::string_view text, Visit visit)
{
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        visit(line);
    }
}

struct DataRecords {
    std::vector<unsigned> addresses;
    std::vector<Bytes> data;
};

// The address and data of every data record (type 00), in file order; nothing when a non-blank
// line is not a record.
std::optional<DataRecords> DecodeDataRecords(std::string_view text)
{
    DataRecords records;
    bool wellFormed = true;
    ForEachLine(WithoutByteOrderMark(text), [&](std::string_view line) {
        if (line.empty() || !wellFormed)
            return;
        const auto bytes = RecordBytes(line);
        if (!bytes) {
            wellFormed = false;
            return;
        }
        if ((*bytes)[3] != 0x00)
            return;
        records.addresses.push_back(static_cast<unsigned>((*bytes)[1]) << 8 | (*bytes)[2]);
        records.data.emplace_back(bytes->begin() + 4, bytes->end() - 1);
    });
    if (!wellFormed)
        return std::nullopt;
    return records;
}

// A line of ':' and an even number of hex digits, at least a record's worth, with its byte count
// set to the data bytes it holds and its checksum put right; other lines as they are.
void PutRecordRight(std::string& text, std::size_t colon, std::size_t end)
{
    const std::size_t digits = end - colon - 1;
    if (digits < 10 || digits % 2 != 0 || digits / 2 - 5 > 0xFF || text[colon] != ':')
        return;
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02X", static_cast<unsigned>(digits / 2 - 5));
    text.replace(colon + 1, 2, pair);
    const auto bytes = RecordBytes(std::string_view(text).substr(colon, end - colon));
    if (!bytes)
        return;
    unsigned sum = 0;
    for (std::size_t i = 0; i + 1 < bytes->size(); ++i)
        sum += (*bytes)[i];
    std::snprintf(pair, sizeof pair, "%02X", (0x100u - (sum & 0xFFu)) & 0xFFu);
    text.replace(end - 2, 2, pair);
}

std::string WithRecordsPutRight(std::string_view text)
{
    std::string result(text);
    std::size_t start = 0;
    while (start < result.size()) {
        std::size_t end = result.find('\n', start);
        if (end == std::string::npos)
            end = result.size();
        std::size_t last = end;
        if (last > start && result[last - 1] == '\r')
            --last;
        const std::size_t colon = result.compare(start, 3, "\xEF\xBB\xBF") == 0 ? start + 3 : start;
        if (last > colon)
            PutRecordRight(result, colon, last);
        start = end + 1;
    }
    return result;
}

// Runs the scanner over the whole input and checks its step properties. Returns the records.
std::vector<Bytes> ScanAll(const Bytes& input)
{
    auto state = std::make_unique<LoaderState>();
    state->hexFile.Assign("fuzz input", input);
    std::vector<Bytes> records;
    std::size_t calls = 0;
    for (;;) {
        Require(calls <= input.size(), "the scanner reads one character per call");
        ++calls;
        const ScanResult result = ScanHexChar(*state);
        Require(state->lineLength >= 0 && static_cast<std::size_t>(state->lineLength) <= state->lineBuffer.size(),
            "the line position stays within the line buffer");
        Require(state->colonCount >= 0 && state->colonCount <= 2, "the record mark count stays at 0 to 2");
        Require(result != ScanResult::ReadFailed, "bytes in memory never fail to read");
        if (result == ScanResult::EndOfFile)
            break;
        if (result == ScanResult::RecordReady) {
            records.emplace_back(state->recordData.begin(), state->recordData.end());
            Require(state->progressDone == static_cast<float>(records.size()), "records are numbered 1, 2, 3");
        }
    }
    Require(calls == input.size() + 1, "the end comes right after the last character");
    const auto marks = static_cast<std::size_t>(std::count(input.begin(), input.end(), ':'));
    Require(records.size() == (marks > 1 ? marks - 1 : 0), "every record mark after the first completes a record");
    return records;
}

void CheckOne(const Bytes& input)
{
    const HexCheckResult asText = CheckHexText(input);
    File file;
    file.OpenBytes(input);
    const HexCheckResult asFile = CheckHexFile(file);
    Require(asFile.ok == asText.ok && asFile.line == asText.line && asFile.problem == asText.problem,
        "the file check and the text check agree");

    ScanAll(input);
    if (!asText.ok)
        return;
    const std::vector<Bytes> scanned = ScanAll(LoadableHexText(input, asText));
    const std::string_view text(reinterpret_cast<const char*>(input.data()), input.size());
    const auto decoded = DecodeDataRecords(text);
    Require(decoded.has_value(), "a file that passes the check is made of records");
    Require(decoded->data.size() == static_cast<std::size_t>(asText.dataRecords), "the check counts the data records");
    Require(scanned == decoded->data, "the scanner yields exactly the data records of a file that passes the check");
    // The target stores record n at n times 16 bytes from where it begins: only records that
    // follow each other without a gap land where the file puts them.
    for (std::size_t i = 0; i < decoded->addresses.size(); ++i)
        Require(decoded->addresses[i] == decoded->addresses[0] + 16 * i, "a file that passes has no address gap");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const Bytes input(data, data + size);
    CheckOne(input);
    const std::string repaired = WithRecordsPutRight(std::string_view(reinterpret_cast<const char*>(data), size));
    if (repaired.size() == size && !std::equal(repaired.begin(), repaired.end(), data))
        CheckOne(Bytes(repaired.begin(), repaired.end()));
    return 0;
}
