#pragma once
// What this platform offers a simulated target (PlatformLinePosix.cpp, PlatformLineWin32.cpp).

#include "sim/TargetLine.h"

#include <memory>
#include <string>

namespace sim {

// Whether the platform has pseudo-terminals; where it has none (Windows) the target's line is
// always a line inside the process.
bool PlatformHasPseudoTerminals();

// The target's end of a line of this machine: a fresh pseudo-terminal pair when devicePath is
// empty, else the serial device at devicePath; loaderPath is set to what the loader opens. Null
// when the line cannot be opened, or where the platform has no such lines.
std::unique_ptr<TargetLine> OpenPlatformLine(const std::string& devicePath, std::string& loaderPath);

// "major:minor" of the character device at path, as sysfs names it under dev/char; empty when
// path is no character device or the platform has no such numbers.
std::string CharDeviceNumber(const std::string& path);

// Held by the target's thread while it runs: its timed waits must wake close to their time, since
// the line's pace is a byte every 260 us at 38400 baud.
class FineWakeUps {
public:
    FineWakeUps();
    ~FineWakeUps();
    FineWakeUps(const FineWakeUps&) = delete;
    FineWakeUps& operator=(const FineWakeUps&) = delete;
};

} // namespace sim
