/*
 * Holds the parts of File that are the same on every system: reading and writing through the C
 * stream or an in-memory buffer, flushing, rewinding and closing. Fail records errno and sets
 * m_writeFailed, after which every Write and Flush returns false until closing clears the flag.
 * Forget resets everything except the path and the error codes, so a closed object can be opened
 * again and still report its last failure.
 */
#include "engine/File.h"

#include <cerrno>
#include <utility>

void File::OpenBytes(std::vector<std::uint8_t> bytes)
{
    // Closing first means no disk stream stays open behind the in-memory bytes.
    Close();
    m_bytes = std::move(bytes);
    m_inMemory = true;
    m_path.clear();
    m_errno = 0;
    m_systemError = 0;
}

void File::Close()
{
    if (m_file != nullptr)
        std::fclose(m_file);
    Forget();
}

bool File::CloseChecked()
{
    if (m_file == nullptr) {
        Forget();
        return true;
    }
    // A write that failed earlier makes the close fail too, even when fclose itself succeeds.
    bool ok = !m_writeFailed;
    if (std::fclose(m_file) != 0) {
        m_errno = errno;
        m_systemError = 0;
        ok = false;
    }
    Forget();
    return ok;
}

File::ReadResult File::ReadByte(std::uint8_t& byte)
{
    if (m_inMemory) {
        if (m_position >= m_bytes.size())
            return ReadResult::End;
        byte = m_bytes[m_position++];
        return ReadResult::Byte;
    }
    if (m_file == nullptr) {
        m_errno = EBADF;
        m_systemError = 0;
        return ReadResult::Error;
    }
    const int c = std::fgetc(m_file);
    if (c != EOF) {
        byte = static_cast<std::uint8_t>(c);
        return ReadResult::Byte;
    }
    // fgetc returns EOF both at the end and on an error; ferror tells the two apart.
    if (!std::ferror(m_file))
        return ReadResult::End;
    m_errno = errno;
    m_systemError = 0;
    return ReadResult::Error;
}

bool File::Write(std::span<const std::uint8_t> bytes)
{
    if (m_file == nullptr) {
        m_errno = EBADF;
        m_systemError = 0;
        return false;
    }
    if (m_writeFailed)
        return false;
    if (std::fwrite(bytes.data(), 1, bytes.size(), m_file) != bytes.size() || std::ferror(m_file))
        return Fail();
    return true;
}

bool File::Write(std::string_view text)
{
    return Write(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

bool File::Flush()
{
    if (m_inMemory)
        return true;
    if (m_file == nullptr) {
        m_errno = EBADF;
        m_systemError = 0;
        return false;
    }
    if (m_writeFailed)
        return false;
    if (std::fflush(m_file) != 0)
        return Fail();
    return true;
}

bool File::Rewind()
{
    if (m_inMemory) {
        m_position = 0;
        return true;
    }
    if (!Flush())
        return false;
    // A seek between writing and reading is what lets one stream do both.
    if (std::fseek(m_file, 0, SEEK_SET) != 0) {
        m_errno = errno;
        m_systemError = 0;
        return false;
    }
    return true;
}

bool File::Fail()
{
    m_errno = errno;
    m_systemError = 0;
    // When Open fails there is no stream, so only errno is kept and nothing is marked failed.
    if (m_file != nullptr)
        m_writeFailed = true;
    return false;
}

void File::Forget()
{
    m_file = nullptr;
    m_writeFailed = false;
    m_created.reset();
    m_inMemory = false;
    // The bytes are dropped on every close, so an in-memory file cannot be read again after Close.
    m_bytes.clear();
    m_position = 0;
}
