// Files on Windows: UTF-8 paths through the wide-character calls; the working files are created
// only where nothing carries their name, held so that no one else opens, renames or deletes them
// while they are open, known by volume and file index, and deleted through their own handle.
#include "engine/File.h"

#include "serial/SystemError.h"
#include "serial/Win32Handle.h"
#include "serial/Win32Text.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

struct File::Created {
    std::wstring path; // full, so that a change of the current directory does not move it
    DWORD volume = 0;
    DWORD indexHigh = 0;
    DWORD indexLow = 0;
};

void File::CreatedDeleter::operator()(Created* created) const
{
    delete created;
}

namespace {

// The C runtime's nearest errno, for callers that tell failures apart by it.
int ErrnoOf(DWORD error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH: return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT: return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_INVALID_NAME: return EINVAL;
    default: return EIO;
    }
}

File::OpenResult OpenFailure(DWORD error, const std::wstring& path)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH: return File::OpenResult::Missing;
    case ERROR_ACCESS_DENIED: {
        // A folder cannot be opened as a file, and says so as "access denied".
        const DWORD attributes = ::GetFileAttributesW(path.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
            return File::OpenResult::Directory;
        return File::OpenResult::NoPermission;
    }
    default: return File::OpenResult::Failed;
    }
}

File::OpenResult KindOf(HANDLE file)
{
    switch (::GetFileType(file)) {
    case FILE_TYPE_DISK: return File::OpenResult::Opened;
    case FILE_TYPE_PIPE: return File::OpenResult::Fifo;
    default: return File::OpenResult::OtherKind;
    }
}

bool DeleteThroughHandle(HANDLE file)
{
    FILE_DISPOSITION_INFO disposition {};
    disposition.DeleteFile = TRUE;
    return ::SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

// The stream over a file handle, which owns the handle from then on. Null when it cannot be made;
// the handle is closed either way then, and a file just created is deleted first.
std::FILE* StreamOver(UniqueHandle& file, int flags, const char* mode, bool deleteOnFailure)
{
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(file.Get()), flags | _O_BINARY);
    if (fd < 0) {
        if (deleteOnFailure)
            DeleteThroughHandle(file.Get());
        file.Reset();
        return nullptr;
    }
    // The descriptor owns the handle now.
    const HANDLE handle = file.Release();
    std::FILE* stream = ::_fdopen(fd, mode);
    if (stream == nullptr) {
        if (deleteOnFailure)
            DeleteThroughHandle(handle);
        ::_close(fd);
    }
    return stream;
}

HANDLE HandleOf(std::FILE* stream)
{
    return reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stream)));
}

} // namespace

std::FILE* OpenCFile(const std::string& path, const char* mode)
{
    return ::_wfopen(WideFromUtf8(path).c_str(), WideFromUtf8(mode).c_str());
}

std::string File::LastErrorText() const
{
    if (m_systemError != 0)
        return SystemErrorText(m_systemError);
    std::array<char, 256> text {};
    if (::strerror_s(text.data(), text.size(), m_errno) != 0)
        return "error " + std::to_string(m_errno);
    return text.data();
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
    const std::wstring wide = WideFromUtf8(path);
    // Others may go on writing or deleting the file: what is loaded is read once into memory.
    UniqueHandle file(::CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.Valid()) {
        m_systemError = static_cast<int>(::GetLastError());
        m_errno = ErrnoOf(static_cast<DWORD>(m_systemError));
        return OpenFailure(static_cast<DWORD>(m_systemError), wide);
    }
    const OpenResult kind = KindOf(file.Get());
    if (kind != OpenResult::Opened)
        return kind;
    m_file = StreamOver(file, _O_RDONLY, "rb", false);
    if (m_file == nullptr) {
        m_errno = errno;
        m_systemError = 0;
        return OpenResult::Failed;
    }
    m_path = path;
    m_errno = 0;
    m_systemError = 0;
    return OpenResult::Opened;
}

File::CreateResult File::CreateNew(const std::string& folder, const std::string& name)
{
    Close();
    std::string path = name;
    if (!folder.empty())
        path = folder + (folder.back() == '\\' || folder.back() == '/' ? "" : "\\") + name;
    // The full path is kept, so that the file is deleted where it was made even if the current
    // directory changes meanwhile.
    const std::wstring full = FullPathOf(WideFromUtf8(path));
    // CREATE_NEW fails on any existing name. No share mode: nobody else opens the file, nor
    // renames or deletes it, while it is open. DELETE lets it be deleted through this handle.
    UniqueHandle file(::CreateFileW(full.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
        FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.Valid()) {
        const DWORD error = ::GetLastError();
        m_systemError = static_cast<int>(error);
        m_errno = ErrnoOf(error);
        // A folder of that name answers "access denied", not "exists".
        const bool taken = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS
            || ::GetFileAttributesW(full.c_str()) != INVALID_FILE_ATTRIBUTES;
        return taken ? CreateResult::NameTaken : CreateResult::Failed;
    }
    BY_HANDLE_FILE_INFORMATION info {};
    if (!::GetFileInformationByHandle(file.Get(), &info)) {
        m_systemError = static_cast<int>(::GetLastError());
        m_errno = ErrnoOf(static_cast<DWORD>(m_systemError));
        DeleteThroughHandle(file.Get());
        return CreateResult::Failed;
    }
    std::FILE* stream = StreamOver(file, _O_RDWR, "w+b", true);
    if (stream == nullptr) {
        m_errno = errno;
        m_systemError = 0;
        return CreateResult::Failed;
    }
    m_file = stream;
    m_path = name;
    m_errno = 0;
    m_systemError = 0;
    m_created.reset(new Created { full, info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow });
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
    const bool flushed = Flush();
    // The name is looked at without opening what it leads to: attributes only, the link itself.
    bool ours = true;
    UniqueHandle there(::CreateFileW(m_created->path.c_str(), FILE_READ_ATTRIBUTES,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
        FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION info {};
    if (there.Valid() && ::GetFileInformationByHandle(there.Get(), &info)) {
        ours = info.dwVolumeSerialNumber == m_created->volume && info.nFileIndexHigh == m_created->indexHigh
            && info.nFileIndexLow == m_created->indexLow;
    }
    there.Reset();
    // Deleted through its own handle: whatever the name may lead to, only this file goes.
    if (ours && !DeleteThroughHandle(HandleOf(m_file))) {
        // Still open and remembered, so that a later Remove can try again.
        m_systemError = static_cast<int>(::GetLastError());
        m_errno = ErrnoOf(static_cast<DWORD>(m_systemError));
        return RemoveResult::RemoveFailed;
    }
    const bool closed = CloseChecked();
    if (!ours)
        return RemoveResult::NotOurs;
    return flushed && closed ? RemoveResult::Removed : RemoveResult::CloseFailed;
}
