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

void PrepareTargetThread()
{
    // Windows wakes timed waits on its timer tick, 15.6 ms unless a program asks for finer.
    // The process keeps the finer tick until it ends, which is no later than the target.
    ::timeBeginPeriod(1);
}

} // namespace sim
