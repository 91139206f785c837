// Files on a POSIX system: the working files are created and deleted relative to a descriptor of
// their folder, and known by device and inode.
#include "engine/File.h"

#include "serial/SystemError.h"
#include "serial/UniqueFd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

struct File::Created {
    UniqueFd folder;
    dev_t device = 0;
    ino_t inode = 0;
};

void File::CreatedDeleter::operator()(Created* created) const
{
    delete created;
}

namespace {

File::OpenResult OpenFailure(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR: return File::OpenResult::Missing;
    case EACCES:
    case EPERM: return File::OpenResult::NoPermission;
    case ENXIO: return File::OpenResult::OtherKind; // a socket, or a device with nothing behind it
    default: return File::OpenResult::Failed;
    }
}

File::OpenResult KindOf(const struct stat& info)
{
    if (S_ISDIR(info.st_mode))
        return File::OpenResult::Directory;
    if (S_ISFIFO(info.st_mode))
        return File::OpenResult::Fifo;
    if (!S_ISREG(info.st_mode))
        return File::OpenResult::OtherKind;
    return File::OpenResult::Opened;
}

} // namespace

std::FILE* OpenCFile(const std::string& path, const char* mode)
{
    return std::fopen(path.c_str(), mode);
}

std::string File::LastErrorText() const
{
    return SystemErrorText(m_errno);
}

bool File::Open(const std::string& path, const char* mode)
{
    Close();
    m_file = OpenCFile(path, mode);
    if (m_file == nullptr)
        return Fail();
    m_path = path;
    m_errno = 0;
    return true;
}

File::OpenResult File::OpenForReading(const std::string& path)
{
    Close();
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; a regular file ignores it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        m_errno = errno;
        return OpenFailure(m_errno);
    }
    struct stat info { };
    OpenResult result = ::fstat(fd, &info) == 0 ? KindOf(info) : OpenResult::Failed;
    if (result == OpenResult::Failed)
        m_errno = errno;
    if (result == OpenResult::Opened) {
        m_file = ::fdopen(fd, "rb");
        if (m_file == nullptr) {
            m_errno = errno;
            result = OpenResult::Failed;
        }
    }
    if (result != OpenResult::Opened) {
        ::close(fd);
        return result;
    }
    m_path = path;
    m_errno = 0;
    return OpenResult::Opened;
}

File::CreateResult File::CreateNew(const std::string& folderPath, const std::string& name)
{
    Close();
    // The folder is held, so that the file is deleted where it was made even if the current
    // directory changes meanwhile.
    const std::string where = folderPath.empty() ? "." : folderPath;
    UniqueFd folder(::open(where.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder.Valid()) {
        m_errno = errno;
        return CreateResult::Failed;
    }
    // O_EXCL fails on any existing name, a symbolic link included, so nothing is followed.
    const int fd = ::openat(folder.Get(), name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        m_errno = errno;
        return m_errno == EEXIST ? CreateResult::NameTaken : CreateResult::Failed;
    }
    struct stat info { };
    std::FILE* stream = ::fstat(fd, &info) == 0 ? ::fdopen(fd, "w+b") : nullptr;
    if (stream == nullptr) {
        m_errno = errno;
        ::unlinkat(folder.Get(), name.c_str(), 0);
        ::close(fd);
        return CreateResult::Failed;
    }
    m_file = stream;
    m_path = name;
    m_errno = 0;
    m_created.reset(new Created { std::move(folder), info.st_dev, info.st_ino });
    return CreateResult::Created;
}

File::RemoveResult File::Remove()
{
    if (!IsOpen())
        return RemoveResult::Removed;
    if (!m_created) {
        Close();
        return RemoveResult::NotOurs;
    }
    // Everything is checked while the file is still open, so that its inode cannot have been
    // given to another file that then carries the same name. There is no unlink by descriptor:
    // a name replaced between the check and the unlink is the one case this cannot see.
    const bool flushed = Flush();
    const int folder = m_created->folder.Get();
    bool ours = true;
    struct stat there { };
    if (::fstatat(folder, m_path.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0) {
        // A name someone else deleted leaves nothing of ours behind.
        if (errno != ENOENT) {
            m_errno = errno;
            return RemoveResult::RemoveFailed;
        }
    } else if (!S_ISREG(there.st_mode) || there.st_dev != m_created->device || there.st_ino != m_created->inode) {
        ours = false;
    } else if (::unlinkat(folder, m_path.c_str(), 0) != 0 && errno != ENOENT) {
        // Still open and remembered, so that a later Remove can try again.
        m_errno = errno;
        return RemoveResult::RemoveFailed;
    }
    const bool closed = CloseChecked();
    if (!ours)
        return RemoveResult::NotOurs;
    return flushed && closed ? RemoveResult::Removed : RemoveResult::CloseFailed;
}
