#pragma once
// Text at the edge to Win32: the loader keeps UTF-8 inside and calls the wide-character functions,
// so that a folder, a file or a device with a name in any language works. Windows builds only.

#include <string>
#include <string_view>

std::wstring WideFromUtf8(std::string_view text);
std::string Utf8FromWide(std::wstring_view text);
// The path made absolute against the current folder, as the system resolves it; the path itself
// when the system cannot.
std::wstring FullPathOf(const std::wstring& path);
