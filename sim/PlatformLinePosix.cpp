#include "sim/PlatformLine.h"

#include "sim/LineOpener.h"
#include "sim/PtyLine.h"
#include "sim/WakeEvent.h"

#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace sim {

bool PlatformHasPseudoTerminals()
{
    return true;
}

std::unique_ptr<TargetLine> OpenPlatformLine(const std::string& devicePath, std::string& loaderPath)
{
    std::optional<OpenedLine> line = devicePath.empty() ? OpenPseudoTerminal() : OpenSerialDevice(devicePath);
    std::optional<WakeEvent> wake = WakeEvent::Create();
    if (!line || !wake)
        return nullptr;
    loaderPath = line->loaderPath;
    return std::make_unique<PtyLine>(std::move(*line), std::move(*wake));
}

std::string CharDeviceNumber(const std::string& path)
{
    struct stat info { };
    if (::stat(path.c_str(), &info) != 0 || !S_ISCHR(info.st_mode))
        return {};
    return std::to_string(major(info.st_rdev)) + ":" + std::to_string(minor(info.st_rdev));
}

FineWakeUps::FineWakeUps()
{
    // The default timer slack of 50 us would stretch every paced wait by a fifth of a byte time.
    // It is the thread's own, and ends with it.
    ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
}

FineWakeUps::~FineWakeUps() = default;

} // namespace sim
