#pragma once
#include "serial/ComPort.h"

#include <string>

// What to tell the user when a USB adapter's latency stays up for the load (see LowLatency.h);
// empty when there is nothing to say.
std::string LatencyAdvice(LatencyResult result, const std::string& devicePath);

// Prints the port's advice on standard error, once per run however many ports say it. Safe to
// call from the threads of several loads.
void NoteLatencyOnce(const CComPort& port);
