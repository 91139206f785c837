/*
 * Builds the message for a port that could not be opened or set up, chosen by the failure kind,
 * with the platform's own wording for the port's name, a text that names no port, a permission
 * failure and a busy port.
 */
#include "cli/PortAdvice.h"

#include "cli/PortAdvicePlatform.h"

namespace {

constexpr const char* kListPorts = "(dk4xx-load --list-ports shows the ports present)";

// The system's own words for the failure after ours, where it has some.
std::string WithSystemText(const std::string& text, const PortFailure& failure)
{
    // Example: "cannot open COM3" with system text "No such file" becomes "cannot open COM3 (No
    // such file)"; an empty system text leaves the text as it is.
    return failure.systemText.empty() ? text : text + " (" + failure.systemText + ")";
}

} // namespace

std::string PortAdvice(const std::string& portText, const PortFailure& failure, bool setupFailed)
{
    const std::string name = PortNameForUser(portText, failure);
    // setupFailed wins over the failure kind: the line settings are named whatever kind was
    // recorded.
    if (setupFailed) {
        return WithSystemText("cannot set up " + name + " for 38400 baud, 8 data bits, no parity, one stop bit", failure)
            + ". Check that it is a serial port " + kListPorts;
    }
    switch (failure.kind) {
    case PortError::InvalidPort: return NoPortAdvice(portText);
    case PortError::NoSuchDevice:
        return WithSystemText("cannot open " + name + ": no such device", failure)
            + ". Check the port name and that the cable or USB adapter is plugged in " + kListPorts;
    case PortError::PermissionDenied: return PermissionAdvice(name, failure);
    case PortError::Busy: return BusyAdvice(name, failure);
    case PortError::NotATerminal:
        return WithSystemText("cannot open " + name + ": it is not a serial device", failure)
            + ". Give the serial port the target is on " + kListPorts;
    case PortError::Unsupported:
    case PortError::Other:
    // Unsupported, Other and None fall through to the general advice below.
    case PortError::None: break;
    }
    return WithSystemText("cannot open " + name, failure) + ". Check that the port is there and try again "
        + kListPorts;
}
