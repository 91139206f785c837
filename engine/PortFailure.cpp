/*
 * Gathers the port's device path, last error kind and system text into one PortFailure.
 */
#include "engine/PortFailure.h"

#include "serial/ComPort.h"

PortFailure DescribePortFailure(const CComPort& port)
{
    PortFailure failure;
    failure.portTried = port.DevicePath();
    failure.kind = port.LastError();
    failure.systemText = port.LastErrorText();
    return failure;
}
