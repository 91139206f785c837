/*
 * Appends bytes to one file through a Windows handle opened for appending; each Append writes with
 * WriteFile and then flushes the file's buffers before it reports success. Every failure returns
 * false and leaves its text in m_error, in the system's own words where the call gives them. The
 * handle is kept as an integer, and kClosed means none is open.
 */
#include "engine/AppendFile.h"

#include "serial/SystemError.h"
#include "serial/Win32Text.h"

#include <windows.h>

#include <string>

AppendFile::~AppendFile()
{
    Close();
}

bool AppendFile::Open(const std::string& path)
{
    // Closing first keeps a second Open from leaving the earlier handle open.
    Close();
    m_path = path;
    // FILE_APPEND_DATA without FILE_WRITE_DATA: every write goes to the end of the file as it is
    // then, whoever else appends meanwhile. Others may read and append while it is open.
    const HANDLE handle = ::CreateFileW(WideFromUtf8(path).c_str(), FILE_APPEND_DATA | SYNCHRONIZE,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        m_error = SystemErrorText(static_cast<int>(::GetLastError()));
        return false;
    }
    m_handle = reinterpret_cast<std::intptr_t>(handle);
    return true;
}

void AppendFile::Close()
{
    if (m_handle != kClosed)
        ::CloseHandle(reinterpret_cast<HANDLE>(m_handle));
    m_handle = kClosed;
}

bool AppendFile::Append(std::string_view bytes)
{
    if (m_handle == kClosed) {
        m_error = "not open";
        return false;
    }
    const HANDLE handle = reinterpret_cast<HANDLE>(m_handle);
    DWORD written = 0;
    if (!::WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr)) {
        m_error = SystemErrorText(static_cast<int>(::GetLastError()));
        return false;
    }
    // WriteFile can succeed with fewer bytes than asked for; that counts as a failure here.
    if (written != bytes.size()) {
        m_error = "only part of the line was written (the disk is full?)";
        return false;
    }
    if (!::FlushFileBuffers(handle)) {
        m_error = SystemErrorText(static_cast<int>(::GetLastError()));
        return false;
    }
    return true;
}
