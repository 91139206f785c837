#include "sim/PlatformLine.h"

#include <windows.h>

#include <timeapi.h>

namespace sim {

bool PlatformHasPseudoTerminals()
{
    return false;
}

std::unique_ptr<TargetLine> OpenPlatformLine(const std::string&, std::string&)
{
    return nullptr;
}

std::string CharDeviceNumber(const std::string&)
{
    return {};
}

// Windows wakes timed waits on its timer tick, 15.6 ms unless a program asks for a finer one
// while it needs it.
FineWakeUps::FineWakeUps()
{
    ::timeBeginPeriod(1);
}

FineWakeUps::~FineWakeUps()
{
    ::timeEndPeriod(1);
}

} // namespace sim
