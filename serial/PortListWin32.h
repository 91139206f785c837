#pragma once
// The COM ports Windows knows, as Device Manager shows them. Windows builds only.

#include "serial/ComPortDescription.h"

#include <optional>
#include <string_view>
#include <vector>

// Every COM port present: the ports class of SetupAPI (names, makers, ids, the FTDI driver's
// latency timer), and the ports the SERIALCOMM registry key lists that SetupAPI does not know.
// Sorted by port number.
std::vector<ComPortDevice> ComPortDevices();

// The port of that name (COM3, any case), if Windows knows it.
std::optional<ComPortDevice> ComPortDeviceNamed(std::string_view portName);
