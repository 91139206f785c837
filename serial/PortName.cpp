#include "serial/PortName.h"

#include "serial/PortText.h"

#include <filesystem>
#include <system_error>

std::string PortNameOf(const std::string& devicePath, const PortRoots& roots)
{
    if (devicePath.empty())
        return {};
    // A port given by its by-id name or another link is the device the link leads to.
    std::error_code error;
    const std::string device = std::filesystem::canonical(devicePath, error).string();
    // Windows lists a port by its name, COM3, where the port opened \\.\COM3.
    const std::string named = PortNameOfDevice(devicePath);
    for (const PortInfo& port : ListSerialPorts(roots)) {
        if (port.devicePath != devicePath && port.devicePath != device && port.devicePath != named)
            continue;
        return port.byIdNames.empty() ? port.description : port.byIdNames.front();
    }
    return {};
}
