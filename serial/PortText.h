#pragma once
#include <string>
#include <string_view>

// Turns a port text into a device path: "COMn" (any case, n from 1) names /dev/ttyS{n-1}; a text
// that begins with '/' is a device path taken as it is. Anything else gives an empty string.
std::string PortPathFromText(std::string_view text);

// The device path of COMn, or an empty string for n below 1.
std::string PortPathFromNumber(int portNumber);
