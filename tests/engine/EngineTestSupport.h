#pragma once
// Shared pieces of the engine tests: a scratch directory to run in (the engine makes its working
// files in the current directory), HEX text built with correct checksums, and readers for what
// the engine wrote.

#include "engine/File.h"
#include "support/HexWriter.h"
#include "support/TempDir.h"
#include "support/TestName.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace enginetest {

using Record = std::array<std::uint8_t, 16>;

// 1, 2, ..., count: the record numbers of a whole load.
inline std::vector<std::uint32_t> OneTo(std::uint32_t count)
{
    std::vector<std::uint32_t> numbers(count);
    for (std::uint32_t i = 0; i < count; ++i)
        numbers[i] = i + 1;
    return numbers;
}

// A fresh directory made current for one test, and the way back out of it.
class ScratchDirectory {
public:
    void Enter()
    {
        m_dir.emplace();
        ASSERT_FALSE(m_dir->Path().empty());
    }
    void Leave() { m_dir.reset(); }
    const std::string& Path() const { return m_dir->Path(); }

    // Names of the entries in the directory.
    std::set<std::string> Entries() const
    {
        const auto names = m_dir->FilesStartingWith("");
        return { names.begin(), names.end() };
    }

private:
    std::optional<TempDir> m_dir;
};

// A test run inside its own scratch directory.
class ScratchDirTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(scratch.Enter()); }
    void TearDown() override { scratch.Leave(); }

    ScratchDirectory scratch;
};

inline std::string DataRecord(std::uint16_t address, const Record& data, bool lowerCase = false)
{
    return HexRecord(0x00, address, std::vector<std::uint8_t>(data.begin(), data.end()), lowerCase);
}

inline constexpr std::string_view kEndOfFileRecord = ":00000001FF";

// Records whose bytes differ from record to record and from position to position. No four
// consecutive bytes of the whole image spell the read-back end marker "CCDD".
inline std::vector<Record> VariedRecords(std::size_t count)
{
    std::vector<Record> records(count);
    for (std::size_t r = 0; r < count; ++r)
        for (std::size_t i = 0; i < 16; ++i)
            records[r][i] = static_cast<std::uint8_t>(r * 37 + i * 11 + (r ^ i) * 5);
    return records;
}

// A whole HEX file: the data records at consecutive addresses and the end-of-file record, each
// line closed by lineEnd (the last one too when finalLineEnd).
inline std::string HexFileText(const std::vector<Record>& records, std::string_view lineEnd = "\r\n",
    bool lowerCase = false, bool finalLineEnd = true)
{
    std::string text;
    for (std::size_t r = 0; r < records.size(); ++r)
        text += DataRecord(static_cast<std::uint16_t>(r * 16), records[r], lowerCase) + std::string(lineEnd);
    text += kEndOfFileRecord;
    if (finalLineEnd)
        text += lineEnd;
    return text;
}

inline void WriteTextFile(const std::string& path, std::string_view text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    ASSERT_TRUE(out.good()) << path;
}

inline std::string ReadTextFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Everything in an open working file. It leaves the file at its end, so the engine may go on
// writing to it afterwards.
inline std::string FileText(File& file)
{
    std::string text;
    if (!file.Rewind())
        return text;
    std::uint8_t byte = 0;
    while (file.ReadByte(byte) == File::ReadResult::Byte)
        text += static_cast<char>(byte);
    return text;
}

// The expected image of these bytes: "%2x" per byte, a line end after every 16th.
inline std::string ImageText(const std::vector<std::uint8_t>& bytes)
{
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%2x", static_cast<unsigned>(bytes[i]));
        text += pair;
        if (i % 16 == 15)
            text += '\n';
    }
    return text;
}

inline std::vector<std::uint8_t> Flatten(const std::vector<Record>& records)
{
    std::vector<std::uint8_t> bytes;
    for (const Record& record : records)
        bytes.insert(bytes.end(), record.begin(), record.end());
    return bytes;
}

} // namespace enginetest
