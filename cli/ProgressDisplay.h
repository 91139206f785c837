#pragma once
#include "engine/LoaderState.h"

#include <chrono>
#include <string>

// Progress on stderr: one line that keeps updating on a terminal, a few plain lines otherwise.
class ProgressDisplay {
public:
    explicit ProgressDisplay(bool quiet);
    // Called after every engine step; redraws at most every 100 ms on a terminal.
    void Update(const LoaderState& state);
    // Ends the updating line so that the next message starts on a line of its own.
    void Finish();

private:
    void Draw(const LoaderState& state, int percent);

    bool m_quiet;
    bool m_terminal;
    bool m_lineOpen = false;
    std::string m_activity;
    int m_lastQuarter = -1;
    std::chrono::steady_clock::time_point m_lastDraw {};
    std::chrono::steady_clock::time_point m_phaseStart = std::chrono::steady_clock::now();
};
