#include "cli/ProgressDisplay.h"

#include "engine/LoadStep.h"
#include "engine/VerifyStep.h"

#include <unistd.h>

#include <cstdio>

namespace {

constexpr auto kRedrawInterval = std::chrono::milliseconds(100);

} // namespace

ProgressDisplay::ProgressDisplay(bool quiet)
    : m_quiet(quiet)
    , m_terminal(::isatty(STDERR_FILENO) != 0)
{
}

void ProgressDisplay::Update(const LoaderState& state)
{
    if (m_quiet || state.activityText.empty())
        return;
    // The call that ends reading back already counts for verifying; its activity word follows
    // with the next call.
    const char* const labels[] = { "", "Loading", "Reading", "Verifying" };
    const std::string label = state.phase <= kPhaseVerifying ? labels[state.phase] : "";
    if (label != state.activityText)
        return;
    const auto now = std::chrono::steady_clock::now();
    if (label != m_activity) {
        Finish();
        m_activity = label;
        m_lastQuarter = -1;
        m_phaseStart = now;
    }
    const int percent = TakeProgressSnapshot(state).percent;
    if (m_terminal) {
        if (now - m_lastDraw < kRedrawInterval && percent < 100)
            return;
        m_lastDraw = now;
        Draw(state, percent);
        return;
    }
    const int quarter = percent / 25;
    if (quarter == m_lastQuarter)
        return;
    m_lastQuarter = quarter;
    Draw(state, percent);
}

void ProgressDisplay::Draw(const LoaderState& state, int percent)
{
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_phaseStart).count();
    const bool loading = state.phase == kPhaseLoading;
    const char* unit = loading ? "records" : "characters";
    if (m_terminal)
        std::fputs("\r\033[K", stderr);
    std::fprintf(stderr, "%-9s %3d%%  %.0f/%.0f %s", m_activity.c_str(), percent,
        static_cast<double>(state.progressDone), static_cast<double>(state.progressTotal), unit);
    // A rate over the first moments says nothing.
    if (seconds >= 0.5)
        std::fprintf(stderr, "  %.1f %s/s", state.progressDone / seconds, unit);
    if (m_terminal) {
        m_lineOpen = true;
    } else {
        std::fputc('\n', stderr);
    }
    std::fflush(stderr);
}

void ProgressDisplay::Finish()
{
    if (!m_lineOpen)
        return;
    std::fputc('\n', stderr);
    m_lineOpen = false;
}
