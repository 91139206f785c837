#pragma once
#include <windows.h>

#include <string>

// The common open-file dialog for one existing file. It leaves the process's current directory
// where it was. filterName empty: all files. Returns the chosen path, empty when the user
// cancelled. Runs a modal loop.
std::wstring AskOpenFileName(
    HWND owner, const std::wstring& title, const std::wstring& filterName, const std::wstring& pattern);
