#pragma once
#include "serial/ComPort.h"

#include <string>

// What to tell the user when a USB adapter's latency stays up for the load (see LowLatency.h);
// empty when there is nothing to say. Each port of a gang says it for its own adapter.
std::string LatencyAdvice(LatencyResult result, const std::string& devicePath);
