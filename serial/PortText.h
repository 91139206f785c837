#pragma once
#include <string>
#include <string_view>

// The one place where a port text becomes the device the port opens. Two readings, because the
// texts come from two places that have always read them differently:
//
// - The window's port box, read by Re-Set COM as it has always been read: by the text's length,
//   so that whatever the user picked from the list COM1 to COM30, or typed in its style, opens
//   that port, and anything else opens COM1 (see PortPathFromResetComText). It never refuses a
//   text: the box has no way to say why.
// - A text given on purpose, on the command line or to the window's initial update: taken only
//   when it names a port exactly, and refused otherwise, so that a typing error is reported
//   instead of loading the target on another port (see PortPathFromCommandLine).
//
// A text that begins with '/' is a device path on Linux, in both readings. Windows has no such
// paths: there a port is COMn only.

// The command line's reading. "COMn" (any case, n from 1) names COMn; on Linux also a device
// path taken as it is, and the name of a link in /dev/serial/by-id (a USB adapter's stable name)
// when that link is there. Anything else gives an empty string. devRoot is where the device nodes
// are; tests set it.
std::string PortPathFromCommandLine(std::string_view text, const std::string& devRoot = "/dev");

// Re-Set COM's reading of the port box: 4 characters ("COM7") give the 4th as a digit,
// 5 characters ("COM12") the 4th and 5th, any other length port 1; a character that is not a
// digit counts 0, and the first three characters are not looked at. Port 0 gives an empty path,
// which no open accepts.
std::string PortPathFromResetComText(std::string_view boxText);

// The device of COMn: /dev/ttyS{n-1} on Linux, \\.\COMn on Windows (the device namespace, which
// COM10 and above need); an empty string for n below 1.
std::string ComPortPath(int portNumber);

// True when the text is a Linux device path, which a Windows loader refuses with its own advice.
bool IsDevicePathText(std::string_view text);

// The port as a user names it, from the device a port opened: \\.\COM12 is COM12 (Windows' device
// namespace says nothing more); any other device path is itself.
std::string PortNameOfDevice(std::string_view devicePath);
