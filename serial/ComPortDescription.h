#pragma once
// What Windows tells of a COM port, and what the loader makes of it: the line of the port list
// and whether a USB adapter's latency timer holds replies back. Plain text in, plain text out, so
// that it is the same on every platform; PortListWin32.cpp fills it from the system.

#include "serial/LatencyResult.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

struct ComPortDevice {
    std::string portName; // "COM3"
    std::string friendlyName; // "USB Serial Port (COM3)"
    std::string manufacturer; // "FTDI"
    std::string hardwareId; // "FTDIBUS\COMPORT&VID_0403&PID_6001", "USB\VID_2341&PID_0043&REV_0001"
    std::string instanceId; // "FTDIBUS\VID_0403+PID_6001+A50285BIA\0000"
    std::optional<unsigned> latencyTimerMs; // the FTDI driver's LatencyTimer setting, where it has one
};

// The vendor and product ids in a hardware or instance id ("VID_0403&PID_6001", also with '+'
// between them as FTDI's bus writes them); nothing when it names none.
std::optional<std::pair<unsigned, unsigned>> UsbIds(std::string_view id);

// "FTDI USB Serial Port (USB 0403:6001)": the maker and the friendly name without its "(COMn)",
// which the list shows already, and the USB ids where there are some; "serial port" when Windows
// names nothing.
std::string DescribeComPort(const ComPortDevice& device);

// An FTDI adapter whose latency timer is above 1 ms holds every short reply back that long, and
// only the user can lower it (SetByUser); at 1 ms it is as low as it goes (Lowered). Any other
// port has no such timer to speak of (NotAnAdapter).
LatencyResult AdapterLatencyOf(const ComPortDevice& device);

// 12 for "COM12" (any case), 0 for a name that is no COMn; the list is sorted by it.
int ComPortNumber(std::string_view name);
