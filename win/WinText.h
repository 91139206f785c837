#pragma once
// The window's texts at the edge to Win32: UTF-8 inside, wide characters for every call.

#include "serial/Win32Text.h"

#include <windows.h>

#include <string>

// A string of the resources' string table; empty when there is none.
std::wstring LoadResourceString(HINSTANCE instance, UINT id);
// The first "\n"-separated field of a string of the string table (the window title of the
// document string).
std::wstring ResourceStringField(HINSTANCE instance, UINT id, std::size_t field);
// A window's text.
std::wstring WindowText(HWND window);
