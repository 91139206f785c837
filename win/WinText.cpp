/*
 * Wraps Win32 text calls: string-table lookups copied into owned wide strings, one
 * newline-separated field of such a string, and a window's text.
 */
#include "win/WinText.h"

std::wstring LoadResourceString(HINSTANCE instance, UINT id)
{
    // With a length of 0, LoadStringW hands out the string in place, read-only and not
    // NUL-terminated.
    const wchar_t* text = nullptr;
    const int length = ::LoadStringW(instance, id, reinterpret_cast<LPWSTR>(&text), 0);
    return length > 0 && text != nullptr ? std::wstring(text, static_cast<std::size_t>(length)) : std::wstring();
}

std::wstring ResourceStringField(HINSTANCE instance, UINT id, std::size_t field)
{
    const std::wstring text = LoadResourceString(instance, id);
    std::size_t start = 0;
    for (std::size_t n = 0; n < field; ++n) {
        start = text.find(L'\n', start);
        if (start == std::wstring::npos)
            return {};
        ++start;
    }
    // For field 1 of "A\nB\nC", start ends at 2 and the length runs to the next newline, giving
    // "B"; for the last field find returns npos and substr takes the rest.
    return text.substr(start, text.find(L'\n', start) - start);
}

std::wstring WindowText(HWND window)
{
    const int length = ::GetWindowTextLengthW(window);
    if (length <= 0)
        return {};
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const int copied = ::GetWindowTextW(window, text.data(), length + 1);
    text.resize(copied > 0 ? static_cast<std::size_t>(copied) : 0);
    return text;
}
