#include "cli/ProgressLine.h"

#include "engine/Texts.h"
#include "engine/VerifyStep.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

std::string ProgressLine(Phase phase, float done, float total)
{
    // A step may count a few characters past its total (the read-back's end marker), and a count
    // that rounded up would show more than the percent says.
    const float shownTotal = std::floor(std::max(total, 0.0f));
    const float shownDone = std::floor(std::clamp(done, 0.0f, shownTotal));
    const std::string activity(texts::ActivityWord(phase));
    const char* unit = phase == Phase::Loading ? "records" : "characters";
    char text[128];
    std::snprintf(text, sizeof text, "%-9s %3d%%  %.0f/%.0f %s", activity.c_str(),
        static_cast<int>(ProgressPercent(shownDone, shownTotal)), static_cast<double>(shownDone),
        static_cast<double>(shownTotal), unit);
    return text;
}
