/*
 * Reads and writes sysfs attributes with one open and one read or write each, retrying only
 * interrupted calls, and turns the errno of a failing open, read or write into one of the header's
 * statuses.
 */
#include "serial/SysfsFile.h"

#include "serial/UniqueFd.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace {

// ENOENT and ENOTDIR mean some part of the path is not there; EROFS counts as not permitted, like
// EACCES and EPERM, and every other error is Failed.
SysfsStatus StatusFromErrno(int err)
{
    switch (err) {
    case ENOENT:
    case ENOTDIR: return SysfsStatus::Missing;
    case EACCES:
    case EPERM:
    case EROFS: return SysfsStatus::NotPermitted;
    default: return SysfsStatus::Failed;
    }
}

} // namespace

SysfsStatus ReadSysfsText(const std::string& path, std::string& text)
{
    text.clear();
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (!fd.Valid())
        return StatusFromErrno(errno);
    // Attributes are at most a page; the ones read here are a line.
    std::array<char, 4096> buffer {};
    ssize_t got = -1;
    do {
        got = ::read(fd.Get(), buffer.data(), buffer.size());
    } while (got < 0 && errno == EINTR);
    if (got < 0)
        return StatusFromErrno(errno);
    text.assign(buffer.data(), static_cast<std::size_t>(got));
    // Only the end is trimmed, of newlines, spaces and tabs; leading blanks stay.
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '\t'))
        text.pop_back();
    return SysfsStatus::Ok;
}

SysfsStatus WriteSysfsText(const std::string& path, std::string_view text)
{
    const UniqueFd fd(::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY));
    if (!fd.Valid())
        return StatusFromErrno(errno);
    ssize_t put = -1;
    do {
        put = ::write(fd.Get(), text.data(), text.size());
    } while (put < 0 && errno == EINTR);
    if (put < 0)
        return StatusFromErrno(errno);
    // A write that took only part of the text counts as Failed, since the attribute did not get
    // the whole value.
    return static_cast<std::size_t>(put) == text.size() ? SysfsStatus::Ok : SysfsStatus::Failed;
}
