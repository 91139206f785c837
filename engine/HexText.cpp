/*
 * Holds a HEX file's bytes in memory and hands them out one at a time through a read position,
 * with the same results as File's ReadByte and Rewind. Load reads through ReadHexFile without
 * checking the content, and Assign takes bytes that were already read.
 */
#include "engine/HexText.h"

#include "engine/HexFileCheck.h"

bool HexText::Load(const std::string& path, std::string& problem)
{
    std::vector<std::uint8_t> bytes;
    const HexCheckResult read = ReadHexFile(path, bytes);
    // Returns before Assign, so the text held before is kept.
    if (!read.ok) {
        problem = read.problem;
        return false;
    }
    Assign(path, std::move(bytes));
    return true;
}

bool HexText::Load(const std::string& path)
{
    std::string ignored;
    return Load(path, ignored);
}

void HexText::Assign(const std::string& path, std::vector<std::uint8_t> bytes)
{
    m_bytes = std::move(bytes);
    m_position = 0;
    m_path = path;
    m_loaded = true;
}

void HexText::Close()
{
    m_bytes.clear();
    m_position = 0;
    m_loaded = false;
}

File::ReadResult HexText::ReadByte(std::uint8_t& byte)
{
    if (!m_loaded)
        return File::ReadResult::Error;
    if (m_position >= m_bytes.size())
        return File::ReadResult::End;
    byte = m_bytes[m_position++];
    return File::ReadResult::Byte;
}

bool HexText::Rewind()
{
    m_position = 0;
    return m_loaded;
}
