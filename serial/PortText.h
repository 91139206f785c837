#pragma once
#include <string>
#include <string_view>

// Turns a port text into a device path:
// - "COMn" (any case, n from 1) names /dev/ttyS{n-1};
// - a text that begins with '/' is a device path taken as it is;
// - the name of a link in /dev/serial/by-id (a USB adapter's stable name) names that link, when
//   it is there.
// Anything else gives an empty string. devRoot is where the device nodes are; tests set it.
std::string PortPathFromText(std::string_view text, const std::string& devRoot = "/dev");

// The device path of COMn, or an empty string for n below 1.
std::string PortPathFromNumber(int portNumber);
