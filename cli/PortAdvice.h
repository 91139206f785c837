#pragma once
#include "engine/PortFailure.h"

#include <string>

// What went wrong with the port and what the user can do about it.
std::string PortAdvice(const std::string& portText, const PortFailure& failure, bool setupFailed);
