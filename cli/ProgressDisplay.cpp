#include "cli/ProgressDisplay.h"

#include "cli/Console.h"
#include "engine/Texts.h"
#include "engine/VerifyStep.h"

#include <cstdio>
#include <string>

namespace {

constexpr auto kRedrawInterval = std::chrono::milliseconds(100);

} // namespace

ProgressDisplay::ProgressDisplay(bool quiet)
    : m_quiet(quiet)
    , m_terminal(IsTerminal(stderr))
{
}

void ProgressDisplay::OnPhase(Phase phase)
{
    Finish();
    m_phase = phase;
    m_phaseSeen = true;
    m_lastQuarter = -1;
    m_lastDraw = {};
    m_phaseStart = std::chrono::steady_clock::now();
}

void ProgressDisplay::OnProgress(float done, float total)
{
    if (m_quiet || !m_phaseSeen)
        return;
    const int percent = ProgressPercent(done, total);
    if (m_terminal) {
        const auto now = std::chrono::steady_clock::now();
        if (now - m_lastDraw < kRedrawInterval && percent < 100)
            return;
        m_lastDraw = now;
        Draw(done, total, percent);
        return;
    }
    const int quarter = percent / 25;
    if (quarter == m_lastQuarter)
        return;
    m_lastQuarter = quarter;
    Draw(done, total, percent);
}

void ProgressDisplay::Draw(float done, float total, int percent)
{
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_phaseStart).count();
    const char* unit = m_phase == Phase::Loading ? "records" : "characters";
    const std::string activity(texts::ActivityWord(m_phase));
    if (m_terminal)
        std::fputs("\r\033[K", stderr);
    std::fprintf(stderr, "%-9s %3d%%  %.0f/%.0f %s", activity.c_str(), percent, static_cast<double>(done),
        static_cast<double>(total), unit);
    // A rate over the first moments says nothing.
    if (seconds >= 0.5)
        std::fprintf(stderr, "  %.1f %s/s", done / seconds, unit);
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
