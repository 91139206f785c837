#include "cli/PortAdvice.h"

#include <grp.h>
#include <sys/stat.h>

#include <array>

namespace {

std::string OwningGroup(const std::string& path)
{
    struct stat info { };
    if (path.empty() || ::stat(path.c_str(), &info) != 0)
        return "dialout";
    // The reentrant form: the ports of a gang may fail at the same time on their own threads.
    group entry {};
    group* owner = nullptr;
    std::array<char, 4096> buffer {};
    if (::getgrgid_r(info.st_gid, &entry, buffer.data(), buffer.size(), &owner) == 0 && owner != nullptr)
        return owner->gr_name;
    return "dialout";
}

std::string Named(const std::string& portText, const PortFailure& failure)
{
    if (failure.portTried.empty() || failure.portTried == portText)
        return portText;
    return portText + " (" + failure.portTried + ")";
}

} // namespace

std::string PortAdvice(const std::string& portText, const PortFailure& failure, bool setupFailed)
{
    const std::string name = Named(portText, failure);
    if (setupFailed) {
        return "cannot set up " + name + " for 38400 baud, 8 data bits, no parity, one stop bit: "
            + failure.systemText + ". Is it a serial port?";
    }
    switch (failure.kind) {
    case PortError::InvalidPort:
        return "'" + portText
            + "' names no port: give COMn (n from 1), a device path such as /dev/ttyUSB0, or a name from "
              "/dev/serial/by-id (dk4xx-load --list-ports shows the ports present)";
    case PortError::NoSuchDevice:
        return "cannot open " + name
            + ": no such device. Check the port name and that the cable or USB adapter "
              "is plugged in (dk4xx-load --list-ports shows the ports present)";
    case PortError::PermissionDenied: {
        const std::string group = OwningGroup(failure.portTried);
        return "cannot open " + name + ": permission denied. You are not in the group that owns the device (" + group
            + "): run 'sudo usermod -aG " + group + " $USER' and log in again";
    }
    case PortError::Busy:
        return "cannot open " + name
            + ": it is held by another program (a terminal program or another loader). "
              "Close that program and try again";
    case PortError::NotATerminal: return "cannot open " + name + ": it is not a serial device";
    case PortError::Unsupported:
    case PortError::Other:
    case PortError::None: break;
    }
    return "cannot open " + name + ": " + failure.systemText;
}
