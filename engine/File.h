#pragma once
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

// One open file and its path; closed by its destructor.
class File {
public:
    File() = default;
    ~File() { Close(); }
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // mode as for std::fopen; binary modes only, so nothing is translated.
    bool Open(const std::string& path, const char* mode);
    void Close();
    bool IsOpen() const { return m_file != nullptr; }
    const std::string& Path() const { return m_path; }

    enum class ReadResult { Byte, End, Error };
    ReadResult ReadByte(std::uint8_t& byte);
    bool Write(std::span<const std::uint8_t> bytes);
    bool Write(std::string_view text);
    bool Rewind();

private:
    std::FILE* m_file = nullptr;
    std::string m_path;
};
