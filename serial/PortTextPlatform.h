#pragma once
// What a port text means on this platform (PortTextPosix.cpp, PortTextWin32.cpp); PortText.h is
// the interface.

#include <string>
#include <string_view>

// A text that begins with '/': the device path itself on Linux, nothing on Windows.
std::string DevicePathAsGiven(std::string_view text);
// A name that is neither COMn nor a path: the link of that name in /dev/serial/by-id on Linux,
// when it is there; nothing on Windows.
std::string StableNamePath(std::string_view name, const std::string& devRoot);
