#pragma once
#include "sim/SimOptions.h"
#include "ui/TargetSupply.h"

#include <QObject>

#include <memory>

namespace sim {
class SimTarget;
}

// The built-in simulated target of `dk4xx-loader --simulate`: a board on a pseudo-terminal that
// stays silent until Connect Target waits for it, then powers up. A board that has been connected
// never announces itself again, so the next round gets a fresh one on a new line.
class SimulatedBoard : public QObject, public TargetSupply {
    Q_OBJECT
public:
    // powerUpDelayMs: how long after Connect Target the board powers up, so that the form's
    // request to power it up can be read.
    SimulatedBoard(sim::SimOptions options, int powerUpDelayMs, QObject* parent = nullptr);
    ~SimulatedBoard() override;

    // Puts the first board on its line; false when no pseudo-terminal can be made.
    bool Start();

    std::string CurrentLine() const override;
    std::string FreshLine() override;
    void ConnectWaiting() override;

    sim::SimTarget* Target() { return m_target.get(); }

private:
    std::unique_ptr<sim::SimTarget> MakeBoard() const;

    sim::SimOptions m_options;
    int m_powerUpDelayMs;
    std::unique_ptr<sim::SimTarget> m_target;
};
