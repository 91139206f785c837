#pragma once
// The chosen HEX file, held in memory as it was read and checked (less the records without data
// that the check passes over). The scanner reads it one character at a time, so what is loaded and
// verified is exactly what was checked, whatever happens to the file on disk meanwhile.

#include "engine/File.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

class HexText {
public:
    // Reads the whole file. False, with the reason in problem, when it is not a regular file, cannot
    // be read or is larger than any HEX file this loader takes; the text held before is kept then.
    bool Load(const std::string& path, std::string& problem);
    bool Load(const std::string& path);
    // Holds bytes read from path.
    void Assign(const std::string& path, std::vector<std::uint8_t> bytes);
    // Forgets the text; reads fail from then on.
    void Close();

    bool IsOpen() const { return m_loaded; }
    const std::string& Path() const { return m_path; }
    std::span<const std::uint8_t> Bytes() const { return m_bytes; }

    // The next character: Byte, End after the last one, Error when no text is held.
    File::ReadResult ReadByte(std::uint8_t& byte);
    // Back to the first character. False when no text is held.
    bool Rewind();

private:
    std::vector<std::uint8_t> m_bytes;
    std::size_t m_position = 0;
    std::string m_path;
    bool m_loaded = false;
};
