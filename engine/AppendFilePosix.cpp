#include "engine/AppendFile.h"

#include "serial/SystemError.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

AppendFile::~AppendFile()
{
    Close();
}

bool AppendFile::Open(const std::string& path)
{
    Close();
    m_path = path;
    // O_APPEND: the kernel puts every write at the end of the file as it is then, whoever else
    // appends meanwhile.
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd < 0) {
        m_error = SystemErrorText(errno);
        return false;
    }
    m_handle = fd;
    return true;
}

void AppendFile::Close()
{
    if (m_handle != kClosed)
        ::close(static_cast<int>(m_handle));
    m_handle = kClosed;
}

bool AppendFile::Append(std::string_view bytes)
{
    if (m_handle == kClosed) {
        m_error = "not open";
        return false;
    }
    const int fd = static_cast<int>(m_handle);
    // One write: a line written in pieces could be split by another writer's line.
    ssize_t written = -1;
    do {
        written = ::write(fd, bytes.data(), bytes.size());
    } while (written < 0 && errno == EINTR);
    if (written < 0) {
        m_error = SystemErrorText(errno);
        return false;
    }
    if (static_cast<std::size_t>(written) != bytes.size()) {
        m_error = "only part of the line was written (the disk is full?)";
        return false;
    }
    if (::fsync(fd) != 0) {
        m_error = SystemErrorText(errno);
        return false;
    }
    return true;
}
