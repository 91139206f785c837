#pragma once
// The parts of the port advice that differ between platforms (PortAdvicePosix.cpp,
// PortAdviceWin32.cpp); PortAdvice.h is the interface.

#include "engine/PortFailure.h"

#include <string>

// The port as the user knows it, with the device it stands for where that says more.
std::string PortNameForUser(const std::string& portText, const PortFailure& failure);
// A port text that names no port: what to give instead.
std::string NoPortAdvice(const std::string& portText);
std::string PermissionAdvice(const std::string& name, const PortFailure& failure);
std::string BusyAdvice(const std::string& name, const PortFailure& failure);
