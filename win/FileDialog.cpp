#include "win/FileDialog.h"

#include <commdlg.h>

namespace {

// Room for a long path (the dialog reports a choice that does not fit as an error: no choice).
constexpr DWORD kPathCharacters = 32768;

} // namespace

std::wstring AskOpenFileName(
    HWND owner, const std::wstring& title, const std::wstring& filterName, const std::wstring& pattern)
{
    // "Name\0pattern\0\0": the dialog's list of filters.
    std::wstring filter;
    if (!filterName.empty())
        filter = filterName + L'\0' + pattern + L'\0' + L'\0';
    std::wstring path(kPathCharacters, L'\0');
    OPENFILENAMEW question {};
    question.lStructSize = sizeof question;
    question.hwndOwner = owner;
    question.lpstrFilter = filter.empty() ? nullptr : filter.c_str();
    question.lpstrFile = path.data();
    question.nMaxFile = kPathCharacters;
    question.lpstrTitle = title.c_str();
    // One file that exists; the current directory stays (the working files' folder is a setting
    // of the session, not the process's current directory).
    question.Flags
        = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_ENABLESIZING;
    if (!::GetOpenFileNameW(&question))
        return {};
    path.resize(path.find(L'\0'));
    return path;
}
