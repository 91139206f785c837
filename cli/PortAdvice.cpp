#include "cli/PortAdvice.h"

#include "cli/PortAdvicePlatform.h"

std::string PortAdvice(const std::string& portText, const PortFailure& failure, bool setupFailed)
{
    const std::string name = PortNameForUser(portText, failure);
    if (setupFailed) {
        return "cannot set up " + name + " for 38400 baud, 8 data bits, no parity, one stop bit: "
            + failure.systemText + ". Is it a serial port?";
    }
    switch (failure.kind) {
    case PortError::InvalidPort: return NoPortAdvice(portText);
    case PortError::NoSuchDevice:
        return "cannot open " + name
            + ": no such device. Check the port name and that the cable or USB adapter "
              "is plugged in (dk4xx-load --list-ports shows the ports present)";
    case PortError::PermissionDenied: return PermissionAdvice(name, failure);
    case PortError::Busy: return BusyAdvice(name, failure);
    case PortError::NotATerminal: return "cannot open " + name + ": it is not a serial device";
    case PortError::Unsupported:
    case PortError::Other:
    case PortError::None: break;
    }
    return "cannot open " + name + ": " + failure.systemText;
}
