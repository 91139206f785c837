#include "engine/HexText.h"

#include "serial/UniqueFd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// Far above the largest image the target holds (64 KiB of data is under 200 KB of HEX text).
constexpr off_t kLargestHexFile = 16 << 20;

std::string Reason(const char* what, int error)
{
    return std::string(what) + ": " + std::strerror(error);
}

} // namespace

bool HexText::Load(const std::string& path, std::string& problem)
{
    // Non-blocking, so that a FIFO or a device given by mistake cannot hold the loader up.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!fd.Valid()) {
        problem = Reason("cannot be read", errno);
        return false;
    }
    struct stat info { };
    if (::fstat(fd.Get(), &info) != 0) {
        problem = Reason("cannot be read", errno);
        return false;
    }
    if (S_ISDIR(info.st_mode)) {
        problem = "is a directory, not a HEX file";
        return false;
    }
    if (S_ISFIFO(info.st_mode)) {
        problem = "is a FIFO (named pipe), not a HEX file; the loader reads a regular file";
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        problem = "is a device or a socket, not a HEX file";
        return false;
    }
    if (info.st_size > kLargestHexFile) {
        problem = "is too large for a HEX file of this loader";
        return false;
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(info.st_size));
    std::size_t have = 0;
    for (;;) {
        if (have == bytes.size())
            bytes.resize(have + 4096); // the file may have grown since fstat
        const ssize_t got = ::read(fd.Get(), bytes.data() + have, bytes.size() - have);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            problem = Reason("cannot be read", errno);
            return false;
        }
        if (got == 0)
            break;
        have += static_cast<std::size_t>(got);
        if (have > static_cast<std::size_t>(kLargestHexFile)) {
            problem = "is too large for a HEX file of this loader";
            return false;
        }
    }
    bytes.resize(have);
    m_bytes = std::move(bytes);
    m_position = 0;
    m_path = path;
    m_loaded = true;
    return true;
}

bool HexText::Load(const std::string& path)
{
    std::string ignored;
    return Load(path, ignored);
}

void HexText::Hold(std::vector<std::uint8_t> bytes)
{
    m_bytes = std::move(bytes);
    m_position = 0;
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
