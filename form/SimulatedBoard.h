#pragma once
#include "form/TargetSupply.h"
#include "sim/SimOptions.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

namespace sim {
class SimTarget;
}

// The built-in simulated target of `dk4xx-loader --simulate`: a board on a line of its own that
// stays silent until Connect Target waits for it, then powers up after a moment. Each later wait
// for a power-up powers it up anew, as the next board on a bench (it keeps the image it holds).
// The line is a pseudo-terminal, or a line inside the process where the platform has none (or the
// options ask for one); such a line is named "sim1", as the command line names its first
// simulated line.
class SimulatedBoard : public TargetSupply {
public:
    // A window's simulated board: a 38400 baud line, and a power-up a moment after the form asks
    // for it, long enough to read the request.
    static constexpr std::uint32_t kWindowBaud = 38400;
    static constexpr std::chrono::milliseconds kWindowPowerUpDelay { 1200 };

    // powerUpDelay: how long after the session begins to wait for the power-up the board powers
    // up, so that the form's request to power it up can be read.
    SimulatedBoard(sim::SimOptions options, std::chrono::milliseconds powerUpDelay);
    ~SimulatedBoard() override;
    SimulatedBoard(const SimulatedBoard&) = delete;
    SimulatedBoard& operator=(const SimulatedBoard&) = delete;

    // Puts the board on its line; false when no line can be made.
    bool Start();

    std::string CurrentLine() const override;
    std::shared_ptr<MemoryLine> CurrentMemoryLine() const override;
    void Tick(const SessionProgress& progress) override;

    sim::SimTarget* Target() { return m_target.get(); }

private:
    static constexpr const char* kLineName = "sim1";

    sim::SimOptions m_options;
    std::chrono::milliseconds m_powerUpDelay;
    std::unique_ptr<sim::SimTarget> m_target;
    // The wait the board was last powered up for, by when it began.
    std::optional<SessionProgress::Clock::time_point> m_poweredFor;
};
