#pragma once
#include <string>
#include <vector>

// One serial device present on this machine, for a port list a user picks from.
struct PortInfo {
    std::string devicePath; // /dev/ttyUSB0; on Windows the port's name, COM3
    std::vector<std::string> byIdNames; // the /dev/serial/by-id links to it, full paths, sorted
    std::string description; // "FTDI FT232R USB UART (USB 0403:6001)", "serial port COM1", ...
};

// Where the device nodes and sysfs are; tests point them at a tree of their own.
struct PortRoots {
    std::string dev = "/dev";
    std::string sys = "/sys";
};

// On Linux (PortListPosix.cpp): the ttyS ports that have a UART behind them, then the ttyUSB and
// ttyACM devices, each kind in number order. For USB devices the description names the device as
// its descriptors do. A ttyS port is judged by its UART type in sysfs; where that is root's alone
// (older kernels) the device is opened for TIOCGSERIAL, which raises its DTR and RTS for that
// moment.
//
// On Windows (PortListWin32.cpp): the COM ports present, in number order, described as Device
// Manager names them, with a USB adapter's vendor and product ids; the roots are not used.
std::vector<PortInfo> ListSerialPorts(const PortRoots& roots = {});
