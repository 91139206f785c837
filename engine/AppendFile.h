#pragma once
// A file that only grows: every line goes in with one write at its end, and is on the disk before
// Append returns. Several programs may append to one such file at once; their lines never mix and
// a crash never leaves half a line.

#include <cstdint>
#include <string>
#include <string_view>

class AppendFile {
public:
    AppendFile() = default;
    ~AppendFile();
    AppendFile(const AppendFile&) = delete;
    AppendFile& operator=(const AppendFile&) = delete;

    // Opens the file for appending, creating it (readable by all, written by its owner) when it is
    // not there. False, with LastError(), when it cannot be opened.
    bool Open(const std::string& path);
    bool IsOpen() const { return m_handle != kClosed; }
    void Close();

    // Appends the bytes with one write and waits until they are on the disk. False, with
    // LastError(), when not all of them were written or the disk refused them.
    [[nodiscard]] bool Append(std::string_view bytes);

    const std::string& Path() const { return m_path; }
    // The system's words for the last failure.
    const std::string& LastError() const { return m_error; }

private:
    std::string m_path;
    std::string m_error;
    // The descriptor or handle of the platform; kClosed when none.
    static constexpr std::intptr_t kClosed = -1;
    std::intptr_t m_handle = kClosed;
};
