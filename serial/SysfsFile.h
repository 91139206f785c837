#pragma once
#include <string>
#include <string_view>

// Reading and writing the one-line text attributes that drivers publish under /sys.
enum class [[nodiscard]] SysfsStatus {
    Ok,
    Missing, // no such attribute: the driver does not offer it
    NotPermitted, // the attribute exists, but this user may not read or change it
    Failed, // the driver refused the value, or the device went away meanwhile
};

// The attribute's text without its trailing newline and blanks.
SysfsStatus ReadSysfsText(const std::string& path, std::string& text);
// Writes the text in one write, as sysfs wants it (truncating, as a shell's ">" does).
SysfsStatus WriteSysfsText(const std::string& path, std::string_view text);
