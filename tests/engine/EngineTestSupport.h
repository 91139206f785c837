#pragma once
// Shared pieces of the engine tests: a scratch directory to run in (the engine makes its working
// files in the current directory), HEX text built with correct checksums, and readers for what
// the engine wrote.

#include "engine/File.h"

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
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace enginetest {

using Record = std::array<std::uint8_t, 16>;

// A fresh directory made current for one test, and the way back out of it.
class ScratchDirectory {
public:
    void Enter()
    {
        char cwd[4096];
        ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
        m_previous = cwd;
        std::string pattern = (std::filesystem::temp_directory_path() / "dk4xx-engine-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_path = pattern;
        ASSERT_EQ(::chdir(m_path.c_str()), 0);
    }

    void Leave()
    {
        if (!m_previous.empty()) {
            EXPECT_EQ(::chdir(m_previous.c_str()), 0);
        }
        if (!m_path.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(m_path, ignored);
        }
        m_previous.clear();
        m_path.clear();
    }

    const std::string& Path() const { return m_path; }

    // Names of the entries in the directory.
    std::set<std::string> Entries() const
    {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_path))
            names.insert(entry.path().filename().string());
        return names;
    }

private:
    std::string m_previous;
    std::string m_path;
};

// A test run inside its own scratch directory.
class ScratchDirTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(scratch.Enter()); }
    void TearDown() override { scratch.Leave(); }

    ScratchDirectory scratch;
};

inline std::string HexByte(unsigned value, bool lowerCase = false)
{
    char text[3];
    std::snprintf(text, sizeof text, lowerCase ? "%02x" : "%02X", value & 0xFFu);
    return text;
}

// One record line (no line end) with a correct checksum.
inline std::string HexRecord(
    std::uint8_t type, std::uint16_t address, const std::vector<std::uint8_t>& data, bool lowerCase = false)
{
    std::vector<std::uint8_t> bytes { static_cast<std::uint8_t>(data.size()), static_cast<std::uint8_t>(address >> 8),
        static_cast<std::uint8_t>(address & 0xFF), type };
    bytes.insert(bytes.end(), data.begin(), data.end());
    unsigned sum = 0;
    std::string line = ":";
    for (const std::uint8_t byte : bytes) {
        sum += byte;
        line += HexByte(byte, lowerCase);
    }
    return line + HexByte(0x100u - (sum & 0xFFu), lowerCase);
}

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

// Test names from case names: letters, digits and '_' only.
inline std::string TestName(std::string_view name)
{
    std::string result(name);
    for (char& ch : result)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return result;
}

} // namespace enginetest
