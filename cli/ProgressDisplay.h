#pragma once
#include "engine/Phase.h"
#include "engine/SessionObserver.h"

#include <chrono>
#include <cstdio>

// Progress fed by the session: one line that keeps updating on a terminal, a few plain lines
// otherwise.
class ProgressDisplay : public SessionObserver {
public:
    // On standard error, redrawn in place when it is a terminal.
    explicit ProgressDisplay(bool quiet);
    // On stream; terminal: the stream is one a user watches, where the line is redrawn in place.
    ProgressDisplay(bool quiet, std::FILE* stream, bool terminal);

    void OnPhase(Phase phase) override;
    // Redraws at most every 100 ms on a terminal, at every quarter otherwise.
    void OnProgress(float done, float total) override;
    // Ends the updating line so that the next message starts on a line of its own.
    void Finish();

private:
    void Draw(float done, float total);

    bool m_quiet;
    std::FILE* m_stream;
    bool m_terminal;
    bool m_lineOpen = false;
    bool m_phaseSeen = false;
    Phase m_phase = Phase::Loading;
    int m_lastQuarter = -1;
    std::chrono::steady_clock::time_point m_lastDraw {};
    std::chrono::steady_clock::time_point m_phaseStart = std::chrono::steady_clock::now();
};
