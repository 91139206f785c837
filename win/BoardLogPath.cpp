/*
 * Builds the board log's path from the user's local application-data folder, adds the settings key
 * and the application name as two folder levels, creates them if absent, and returns boards.jsonl
 * inside as UTF-8.
 */
#include "win/BoardLogPath.h"

#include "form/ShellTexts.h"
#include "serial/Win32Text.h"

#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include <filesystem>
#include <system_error>

std::string BoardLogPath()
{
    wchar_t* found = nullptr;
    const HRESULT result = ::SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_CREATE, nullptr, &found);
    // A failed lookup and a null result both leave this empty, and then the function returns an
    // empty path.
    const std::wstring data = SUCCEEDED(result) && found != nullptr ? std::wstring(found) : std::wstring();
    ::CoTaskMemFree(found);
    if (data.empty())
        return {};
    const std::filesystem::path folder = std::filesystem::path(data) / WideFromUtf8(shelltexts::kSettingsKey)
        / WideFromUtf8(shelltexts::kApplicationName);
    // A folder that cannot be made shows when the first board's line cannot be written.
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    return Utf8FromWide((folder / L"boards.jsonl").wstring());
}
