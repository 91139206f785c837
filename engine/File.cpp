#include "engine/File.h"

bool File::Open(const std::string& path, const char* mode)
{
    Close();
    m_file = std::fopen(path.c_str(), mode);
    if (m_file == nullptr)
        return false;
    m_path = path;
    return true;
}

void File::Close()
{
    if (m_file != nullptr)
        std::fclose(m_file);
    m_file = nullptr;
}

File::ReadResult File::ReadByte(std::uint8_t& byte)
{
    if (m_file == nullptr)
        return ReadResult::Error;
    const int c = std::fgetc(m_file);
    if (c != EOF) {
        byte = static_cast<std::uint8_t>(c);
        return ReadResult::Byte;
    }
    return std::ferror(m_file) ? ReadResult::Error : ReadResult::End;
}

bool File::Write(std::span<const std::uint8_t> bytes)
{
    if (m_file == nullptr)
        return false;
    return std::fwrite(bytes.data(), 1, bytes.size(), m_file) == bytes.size();
}

bool File::Write(std::string_view text)
{
    return Write(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

bool File::Rewind()
{
    if (m_file == nullptr)
        return false;
    // A seek between writing and reading is what lets one stream do both.
    return std::fseek(m_file, 0, SEEK_SET) == 0;
}
