/*
 * The Linux meanings of a port text: COMn is a ttyS device counted from zero, a path beginning
 * with '/' is kept as given, and a bare name is a link under serial/by-id.
 */
#include "serial/PortText.h"
#include "serial/PortTextPlatform.h"

#include <filesystem>

std::string ComPortPath(int portNumber)
{
    if (portNumber < 1)
        return {};
    // COM1 gives /dev/ttyS0, COM12 gives /dev/ttyS11.
    return "/dev/ttyS" + std::to_string(portNumber - 1);
}

std::string DevicePathAsGiven(std::string_view text)
{
    return std::string(text);
}

std::string StableNamePath(std::string_view name, const std::string& devRoot)
{
    // A plain file name only: nothing that could climb out of the folder.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos
        || name.find('\0') != std::string_view::npos) {
        return {};
    }
    const std::string path = devRoot + "/serial/by-id/" + std::string(name);
    std::error_code error;
    // An error while checking counts as no link.
    return std::filesystem::exists(path, error) ? path : std::string();
}
