#include "engine/File.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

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

bool File::Open(const std::string& path, const char* mode)
{
    Close();
    m_file = std::fopen(path.c_str(), mode);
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

File::CreateResult File::CreateNew(const std::string& name)
{
    Close();
    // The folder is held, so that the file is deleted where it was made even if the current
    // directory changes meanwhile.
    UniqueFd folder(::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC));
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
    m_folder = std::move(folder);
    m_created = true;
    m_device = info.st_dev;
    m_inode = info.st_ino;
    return CreateResult::Created;
}

void File::OpenBytes(std::vector<std::uint8_t> bytes)
{
    Close();
    m_bytes = std::move(bytes);
    m_inMemory = true;
    m_path.clear();
    m_errno = 0;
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
    bool ok = !m_writeFailed;
    if (std::fclose(m_file) != 0) {
        m_errno = errno;
        ok = false;
    }
    Forget();
    return ok;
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
    bool ours = true;
    struct stat there { };
    if (::fstatat(m_folder.Get(), m_path.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0) {
        // A name someone else deleted leaves nothing of ours behind.
        if (errno != ENOENT) {
            m_errno = errno;
            return RemoveResult::RemoveFailed;
        }
    } else if (!S_ISREG(there.st_mode) || there.st_dev != m_device || there.st_ino != m_inode) {
        ours = false;
    } else if (::unlinkat(m_folder.Get(), m_path.c_str(), 0) != 0 && errno != ENOENT) {
        // Still open and remembered, so that a later Remove can try again.
        m_errno = errno;
        return RemoveResult::RemoveFailed;
    }
    const bool closed = CloseChecked();
    if (!ours)
        return RemoveResult::NotOurs;
    return flushed && closed ? RemoveResult::Removed : RemoveResult::CloseFailed;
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
        return ReadResult::Error;
    }
    const int c = std::fgetc(m_file);
    if (c != EOF) {
        byte = static_cast<std::uint8_t>(c);
        return ReadResult::Byte;
    }
    if (!std::ferror(m_file))
        return ReadResult::End;
    m_errno = errno;
    return ReadResult::Error;
}

bool File::Write(std::span<const std::uint8_t> bytes)
{
    if (m_file == nullptr) {
        m_errno = EBADF;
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
        return false;
    }
    return true;
}

bool File::Fail()
{
    m_errno = errno;
    if (m_file != nullptr)
        m_writeFailed = true;
    return false;
}

void File::Forget()
{
    m_file = nullptr;
    m_writeFailed = false;
    m_folder.Reset();
    m_created = false;
    m_device = 0;
    m_inode = 0;
    m_inMemory = false;
    m_bytes.clear();
    m_position = 0;
}
