#include "cli/PortStatus.h"

#include "engine/Texts.h"

#include <cstdio>

namespace {

// Steps before the phases of the engine, and after them.
enum Stage : int { kOpening, kWaitingForSync, kErasing, kLoaded, kPhases, kFinished = kPhases + 3 };
constexpr int kQuartersPerStage = 5; // 0%, 25%, 50%, 75%, 100%

} // namespace

PortStatus StatusOf(const SessionProgress& progress)
{
    if (!progress.portReady)
        return { "opening the port", kOpening * kQuartersPerStage };
    if (!progress.connected)
        return { "waiting for the target's sync", kWaitingForSync * kQuartersPerStage };
    if (progress.loadFinished && progress.phase == Phase::Loading)
        return { std::string(texts::kLoadingCompleted), kLoaded * kQuartersPerStage, false, true };
    // Connected, and no step taken yet: the pre-pass over the file and the erase.
    if (progress.activity.empty())
        return { "erasing the target", kErasing * kQuartersPerStage };
    const std::string activity(texts::ActivityWord(progress.phase));
    const char* unit = progress.phase == Phase::Loading ? "records" : "characters";
    char text[128];
    std::snprintf(text, sizeof text, "%-9s %3d%%  %.0f/%.0f %s", activity.c_str(), progress.percent,
        static_cast<double>(progress.done), static_cast<double>(progress.total), unit);
    const int stage = kPhases + static_cast<int>(progress.phase) - static_cast<int>(Phase::Loading);
    return { text, stage * kQuartersPerStage + progress.percent / 25 };
}

PortStatus FinishedStatus(const std::string& summary)
{
    return { summary, kFinished * kQuartersPerStage, true, true };
}

PortStatus WithBoardCounts(PortStatus status, int passed, int failed)
{
    status.text += "  [" + std::to_string(passed) + " passed, " + std::to_string(failed) + " failed]";
    // A board that ended is a step of its own for the plain output.
    status.step += (passed + failed) * kFinished * kQuartersPerStage;
    return status;
}
