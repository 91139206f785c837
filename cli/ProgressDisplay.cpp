/*
 * Turns the session's phase and progress callbacks into progress output on one stream: on a
 * terminal a single line redrawn in place at most every 100 ms, otherwise a new line each time the
 * percent reaches another quarter. OnPhase closes any open line and restarts the quarter, the
 * redraw timer and the rate clock. OnProgress draws nothing when quiet or before the first phase.
 * Finish must come before any other output so that it starts on a line of its own.
 */
#include "cli/ProgressDisplay.h"

#include "cli/Console.h"
#include "cli/ProgressLine.h"
#include "engine/VerifyStep.h"

#include <algorithm>
#include <string>

namespace {

constexpr auto kRedrawInterval = std::chrono::milliseconds(100);

} // namespace

ProgressDisplay::ProgressDisplay(bool quiet)
    : ProgressDisplay(quiet, stderr, IsTerminal(stderr))
{
}

ProgressDisplay::ProgressDisplay(bool quiet, std::FILE* stream, bool terminal)
    : m_quiet(quiet)
    , m_stream(stream)
    , m_terminal(terminal)
{
}

void ProgressDisplay::OnPhase(Phase phase)
{
    // Ends the previous phase's line before the new phase draws over it.
    Finish();
    m_phase = phase;
    m_phaseSeen = true;
    // -1 matches no quarter and a zero time point lies far in the past, so the first progress of
    // the new phase always draws.
    m_lastQuarter = -1;
    m_lastDraw = {};
    m_phaseStart = std::chrono::steady_clock::now();
}

void ProgressDisplay::OnProgress(float done, float total)
{
    if (m_quiet || !m_phaseSeen)
        return;
    const int percent = ProgressPercent(std::min(done, total), total);
    if (m_terminal) {
        const auto now = std::chrono::steady_clock::now();
        // A 100% update is never skipped, so the line ends at its total even when it comes within
        // 100 ms of the last draw.
        if (now - m_lastDraw < kRedrawInterval && percent < 100)
            return;
        m_lastDraw = now;
        Draw(done, total);
        return;
    }
    // For example, 49% is quarter 1 and 50% is quarter 2, so plain output gets at most five lines
    // per phase (quarters 0 to 4).
    const int quarter = percent / 25;
    if (quarter == m_lastQuarter)
        return;
    m_lastQuarter = quarter;
    Draw(done, total);
}

void ProgressDisplay::Draw(float done, float total)
{
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_phaseStart).count();
    std::string line = ProgressLine(m_phase, done, total);
    // A rate over the first moments says nothing.
    if (seconds >= 0.5) {
        const char* unit = m_phase == Phase::Loading ? "records" : "characters";
        char rate[64];
        // The done count is clamped to 0..total before dividing; for example, 460 records after 2
        // s gives "  230.0 records/s".
        std::snprintf(rate, sizeof rate, "  %.1f %s/s", std::max(0.0f, std::min(done, total)) / seconds, unit);
        line += rate;
    }
    // A carriage return and an erase-to-end-of-line escape overwrite the previous draw.
    if (m_terminal)
        std::fputs("\r\033[K", m_stream);
    std::fputs(line.c_str(), m_stream);
    if (m_terminal) {
        m_lineOpen = true;
    } else {
        std::fputc('\n', m_stream);
    }
    std::fflush(m_stream);
}

void ProgressDisplay::Finish()
{
    if (!m_lineOpen)
        return;
    std::fputc('\n', m_stream);
    m_lineOpen = false;
}
