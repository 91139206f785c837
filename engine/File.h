#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Opens a file as std::fopen does, under a path in UTF-8 (on Windows through the wide-character
// call, so that a name in any language works). Null with errno set when it cannot.
std::FILE* OpenCFile(const std::string& path, const char* mode);

// One open file and its path; closed by its destructor. Paths are UTF-8. Either a file on disk, read and written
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
    // Creates a new file under name in folder (empty: the current directory), for reading and
    // writing, readable by its owner only (on Windows: opened by no one else while it is open).
    // Whatever already exists under the name is neither opened nor followed nor truncated.
    // Remembers the folder and the file itself, for Remove.
    CreateResult CreateNew(const std::string& folder, const std::string& name);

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
    // errno of the last failed operation, 0 when none failed. On Windows a failed system call
    // sets the nearest errno; LastErrorText has the system's own words.
    int LastErrno() const { return m_errno; }
    // What the system says about the last failure.
    std::string LastErrorText() const;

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

    // What CreateNew made: the folder it is in, and the file's identity (FilePosix.cpp, FileWin32.cpp).
    struct Created;
    struct CreatedDeleter {
        void operator()(Created* created) const;
    };

    std::FILE* m_file = nullptr;
    std::string m_path;
    int m_errno = 0;
    int m_systemError = 0; // the system's own code of the last failure where it has one, else 0
    bool m_writeFailed = false;
    std::unique_ptr<Created, CreatedDeleter> m_created;

    bool m_inMemory = false;
    std::vector<std::uint8_t> m_bytes;
    std::size_t m_position = 0;
};
