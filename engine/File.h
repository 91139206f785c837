#pragma once
#include "serial/UniqueFd.h"

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// One open file and its path; closed by its destructor. Either a file on disk, read and written
// through the standard library's buffer, or bytes held in memory that read like a file.
//
// A buffered write reaches the disk only when the buffer is written out, so a full disk may show
// first at Flush, Rewind or CloseChecked: every one of them reports it, and a failed write keeps
// every later Write, Flush and Rewind failing, so that no caller can read on as if it had worked.
class File {
public:
    File() = default;
    ~File() { Close(); }
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // mode as for std::fopen; binary modes only, so nothing is translated.
    bool Open(const std::string& path, const char* mode);

    enum class [[nodiscard]] OpenResult : std::uint8_t {
        Opened,
        Missing, // no such file, or a folder on the way is missing
        NoPermission, Directory, Fifo,
        OtherKind, // a device or a socket
        Failed, // LastErrno() says why
    };
    // Opens an existing regular file for reading. Never waits: a FIFO or a device is refused
    // instead of opened, so that nobody has to write to it before the loader goes on.
    OpenResult OpenForReading(const std::string& path);

    enum class [[nodiscard]] CreateResult : std::uint8_t {
        Created,
        NameTaken, // something exists under the name: a file, a folder, a link (dangling or not)
        Failed, // LastErrno() says why
    };
    // Creates a new file under name in the current directory, for reading and writing, readable
    // by its owner only. Whatever already exists under the name is neither opened nor followed nor
    // truncated. Remembers the folder and the file itself, for Remove.
    CreateResult CreateNew(const std::string& name);

    // The bytes read as a file of that content, from its first byte; nothing can be written.
    void OpenBytes(std::vector<std::uint8_t> bytes);

    // Closes and forgets the file, whatever was left unwritten: for ends that cannot report.
    void Close();
    // Writes out what is buffered and closes. False when anything written since the file was
    // opened did not reach it; the file is closed anyway.
    [[nodiscard]] bool CloseChecked();

    enum class [[nodiscard]] RemoveResult : std::uint8_t {
        Removed, // the file made by CreateNew is deleted (or someone deleted it before), and closed
        CloseFailed, // deleted, but closing reported a failed write
        RemoveFailed, // the file stays on disk, open and remembered for another Remove; LastErrno() says why
        NotOurs, // the name now leads elsewhere (renamed over, replaced by a link), or the file was
                 // not made by CreateNew: what is there is left alone
    };
    // Deletes a file made by CreateNew from the folder it was created in, then closes it. Only
    // the file this object created is ever deleted: a name that no longer leads to it is left as
    // it is. Any other file is closed and left on disk (NotOurs). A closed file: Removed.
    RemoveResult Remove();

    bool IsOpen() const { return m_file != nullptr || m_inMemory; }
    const std::string& Path() const { return m_path; }
    // errno of the last failed operation, 0 when none failed.
    int LastErrno() const { return m_errno; }

    enum class ReadResult { Byte, End, Error };
    ReadResult ReadByte(std::uint8_t& byte);
    [[nodiscard]] bool Write(std::span<const std::uint8_t> bytes);
    [[nodiscard]] bool Write(std::string_view text);
    // Writes out what is buffered.
    [[nodiscard]] bool Flush();
    // Writes out what is buffered, then goes back to the first byte. False when either failed.
    bool Rewind();

private:
    bool Fail();
    void Forget();

    std::FILE* m_file = nullptr;
    std::string m_path;
    int m_errno = 0;
    bool m_writeFailed = false;

    // What CreateNew made: the folder it is in, and the file's identity.
    UniqueFd m_folder;
    bool m_created = false;
    dev_t m_device = 0;
    ino_t m_inode = 0;

    bool m_inMemory = false;
    std::vector<std::uint8_t> m_bytes;
    std::size_t m_position = 0;
};
