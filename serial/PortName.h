#pragma once
#include "serial/PortList.h"

#include <string>

// What the machine calls the device: its first stable by-id name, else its description (the USB
// product, the friendly name); empty when the device is not among the ports present.
std::string PortNameOf(const std::string& devicePath, const PortRoots& roots = {});
