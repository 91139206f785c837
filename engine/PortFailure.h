#pragma once
#include "serial/PortError.h"

#include <string>

class CComPort;

// Why the last set-up of the port failed: which device was tried, what kind of failure, and the
// system's own words for it. Empty while the last set-up succeeded.
struct PortFailure {
    std::string portTried; // the device path tried; empty when the port text named no device
    PortError kind = PortError::None;
    std::string systemText; // the system's message for the error behind it; empty when none
};

// The failure the port reports after a failed Open or Setup.
PortFailure DescribePortFailure(const CComPort& port);
