#include "cli/PortStatus.h"

#include "cli/ProgressLine.h"
#include "engine/Texts.h"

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
    const int stage = kPhases + static_cast<int>(progress.phase) - static_cast<int>(Phase::Loading);
    return { ProgressLine(progress.phase, progress.done, progress.total),
        stage * kQuartersPerStage + progress.percent / 25 };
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
