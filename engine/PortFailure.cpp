#include "engine/PortFailure.h"

#include "serial/ComPort.h"

#include <system_error>

namespace {

// The system's text for the port's last error. The port keeps an errno today; where it keeps a
// text of its own, this is the one place to take it from.
std::string SystemText(const CComPort& port)
{
    if (port.LastErrno() == 0)
        return {};
    // The generic category gives strerror's words without strerror's shared buffer: the ports of a
    // gang fail on threads of their own.
    return std::generic_category().message(port.LastErrno());
}

} // namespace

PortFailure DescribePortFailure(const CComPort& port)
{
    PortFailure failure;
    failure.portTried = port.DevicePath();
    failure.kind = port.LastError();
    failure.systemText = SystemText(port);
    return failure;
}
