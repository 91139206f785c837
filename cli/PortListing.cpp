/*
 * Lays out the port listing with the descriptions in one column and prints it for --list-ports.
 */
#include "cli/PortListing.h"

#include "cli/ExitCode.h"

#include <algorithm>
#include <cstdio>

std::string PortListingText(const std::vector<PortInfo>& ports)
{
    if (ports.empty())
        return "no serial ports found\n";
    std::size_t width = 0;
    for (const PortInfo& port : ports)
        width = std::max(width, port.devicePath.size());
    // Example: with paths of 10 and 12 characters the width is 12, so every description starts
    // after 14 characters, where the by-id names start too.
    const std::string indent(width + 2, ' ');
    std::string text;
    for (const PortInfo& port : ports) {
        text += port.devicePath + std::string(width + 2 - port.devicePath.size(), ' ') + port.description + "\n";
        for (const std::string& name : port.byIdNames)
            text += indent + name + "\n";
    }
    return text;
}

int ListPorts()
{
    std::fputs(PortListingText(ListSerialPorts()).c_str(), stdout);
    return kExitLoaded;
}
