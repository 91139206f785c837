#pragma once
#include "serial/ComPort.h"

#include <string>

// What to tell the user when a USB adapter's latency stays up for the load (see LowLatency.h);
// empty when there is nothing to say.
std::string LatencyAdvice(LatencyResult result, const std::string& devicePath);

// The port's advice the first time in the run that there is any, however many ports say it;
// empty otherwise. Safe to call from the threads of several loads.
std::string LatencyNoteOnce(LatencyResult result, const std::string& devicePath);
std::string LatencyNoteOnce(const CComPort& port);
// Prints LatencyNoteOnce on standard error.
void NoteLatencyOnce(const CComPort& port);
