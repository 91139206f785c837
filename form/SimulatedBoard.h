#pragma once
#include "form/TargetSupply.h"
#include "sim/SimOptions.h"

#include <chrono>
#include <memory>
#include <optional>

namespace sim {
class SimTarget;
}

// The built-in simulated target of `dk4xx-loader --simulate`: a board on a line of its own that
// stays silent until Connect Target waits for it, then powers up after a moment. A board that has
// been connected never announces itself again, so the next round gets a fresh one on a new line.
// The line is a pseudo-terminal, or a line inside the process where the platform has none (or
// the options ask for one); such lines are named "sim1", "sim2", ... in the order of the boards.
class SimulatedBoard : public TargetSupply {
public:
    // powerUpDelay: how long after Connect Target the board powers up, so that the form's request
    // to power it up can be read.
    SimulatedBoard(sim::SimOptions options, std::chrono::milliseconds powerUpDelay);
    ~SimulatedBoard() override;
    SimulatedBoard(const SimulatedBoard&) = delete;
    SimulatedBoard& operator=(const SimulatedBoard&) = delete;

    // Puts the first board on its line; false when no line can be made.
    bool Start();

    std::string CurrentLine() const override;
    std::shared_ptr<MemoryLine> CurrentMemoryLine() const override;
    std::string FreshLine() override;
    void ConnectWaiting() override;
    void Tick() override;

    sim::SimTarget* Target() { return m_target.get(); }

private:
    std::unique_ptr<sim::SimTarget> MakeBoard();

    sim::SimOptions m_options;
    std::chrono::milliseconds m_powerUpDelay;
    std::unique_ptr<sim::SimTarget> m_target;
    std::optional<std::chrono::steady_clock::time_point> m_powerUpAt;
    int m_boards = 0;
};
