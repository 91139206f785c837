/*
 * The Windows meanings of a port text: only COMn names a port, in the device namespace, and paths
 * and stable names give nothing.
 */
#include "serial/PortText.h"
#include "serial/PortTextPlatform.h"

std::string ComPortPath(int portNumber)
{
    if (portNumber < 1)
        return {};
    return "\\\\.\\COM" + std::to_string(portNumber);
}

std::string DevicePathAsGiven(std::string_view)
{
    return {};
}

std::string StableNamePath(std::string_view, const std::string&)
{
    return {};
}
