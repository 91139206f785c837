#pragma once
#include "engine/AppendFile.h"
#include "engine/BoardRecord.h"

#include <mutex>
#include <string>

// --log FILE: one JSON line per board, appended as each board ends; the ports of a gang share it.
class BoardLogFile {
public:
    // False, with LastError(), when the file cannot be opened for appending.
    bool Open(const std::string& path);
    // Fills in the host and the program, and appends the record's line. False, with LastError(),
    // when the line did not reach the disk. Any thread.
    [[nodiscard]] bool Write(BoardRecord record);

    const std::string& Path() const { return m_file.Path(); }
    std::string LastError() const;

private:
    mutable std::mutex m_mutex;
    AppendFile m_file;
    std::string m_host;
};
