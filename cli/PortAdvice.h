#pragma once
#include "serial/ComPort.h"

#include <string>

// What went wrong with the port and what the user can do about it.
std::string PortAdvice(const std::string& portText, const CComPort& port, bool setupFailed);
