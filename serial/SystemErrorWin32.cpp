/*
 * Turns a Win32 error code into the system's message text through FormatMessageW, trims the line
 * break and converts it to UTF-8.
 */
#include "serial/SystemError.h"

#include "serial/Win32Text.h"

#include <windows.h>

std::string SystemErrorText(int code)
{
    wchar_t* buffer = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    // With no message for the code, the number itself is shown.
    if (length == 0 || buffer == nullptr)
        return "system error " + std::to_string(code);
    // The system allocated the buffer, so it is copied into the string before LocalFree releases
    // it.
    std::wstring text(buffer, length);
    ::LocalFree(buffer);
    // The system's messages end with a line break.
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' '))
        text.pop_back();
    return Utf8FromWide(text);
}

int InvalidArgumentCode()
{
    return ERROR_INVALID_PARAMETER;
}

int NotOpenCode()
{
    return ERROR_INVALID_HANDLE;
}
