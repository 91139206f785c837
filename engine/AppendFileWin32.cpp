#include "engine/AppendFile.h"

#include <windows.h>

#include <string>

namespace {

std::string Utf8(const std::wstring& text)
{
    if (text.empty())
        return {};
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
    return out;
}

std::wstring Wide(const std::string& text)
{
    if (text.empty())
        return {};
    const int size = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(size), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
    return out;
}

std::string SystemText(DWORD error)
{
    wchar_t* buffer = nullptr;
    const DWORD length = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM
            | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text(buffer != nullptr ? buffer : L"", length);
    if (buffer != nullptr)
        ::LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' '))
        text.pop_back();
    return text.empty() ? "error " + std::to_string(error) : Utf8(text);
}

} // namespace

AppendFile::~AppendFile()
{
    Close();
}

bool AppendFile::Open(const std::string& path)
{
    Close();
    m_path = path;
    // FILE_APPEND_DATA without FILE_WRITE_DATA: every write goes to the end of the file as it is
    // then, whoever else appends meanwhile. Others may read and append while it is open.
    const HANDLE handle = ::CreateFileW(Wide(path).c_str(), FILE_APPEND_DATA | SYNCHRONIZE,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        m_error = SystemText(::GetLastError());
        return false;
    }
    m_handle = reinterpret_cast<std::intptr_t>(handle);
    return true;
}

bool AppendFile::IsOpen() const
{
    return m_handle != kClosed;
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
        m_error = SystemText(::GetLastError());
        return false;
    }
    if (written != bytes.size()) {
        m_error = "only part of the line was written (the disk is full?)";
        return false;
    }
    if (!::FlushFileBuffers(handle)) {
        m_error = SystemText(::GetLastError());
        return false;
    }
    return true;
}
