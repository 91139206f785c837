#pragma once
// How the DK4xx target behaves on its line, written the way its firmware runs: one step after
// the other on a single thread, with the configured faults woven in.

#include <atomic>
#include <cstdint>
#include <random>
#include <span>
#include <string_view>
#include <vector>

#include "sim/InputScanner.h"
#include "sim/SharedReport.h"
#include "sim/SimOptions.h"
#include "sim/TargetPort.h"

namespace sim {

class TargetFirmware {
public:
    // powerUps: the power-ups asked for (SimTarget::PowerUp); each starts a board anew.
    TargetFirmware(
        const SimOptions& options, TargetPort& port, SharedReport& report, const std::atomic<unsigned>& powerUps);

    // Runs board after board; returns when the port stops.
    void Run();

private:
    using Clock = TargetPort::Clock;
    // Stopped: the simulator stops, or a power-up cuts the board short. NextBoard: the line was
    // quiet long enough for the next board of options.boards to power up.
    enum class Outcome { Ready, Restart, Silent, Stopped, NextBoard };

    bool AwaitPowerUp(int board);
    void StartBoard(int board);
    Outcome RunBoard();
    Outcome Handshake();
    bool AwaitAcknowledgement();
    Outcome ServeCommands();
    Outcome OnErase();
    Outcome OnRecord(const ReceivedCommand& received);
    Outcome OnEndOfLoad();
    Outcome OnReadRequest();
    Outcome StaySilent();
    // Waits for input until the next board is due; NextBoard once it is.
    Outcome AwaitInput();
    // When the next board powers up by itself, if it does: the line quiet for boardChangeMs.
    Clock::time_point NextBoardAt() const;

    bool ReceiveUntil(Clock::time_point deadline);
    // Input arriving meanwhile is kept for later, or dropped when the target is not listening.
    bool IdleUntil(Clock::time_point deadline, bool keepInput);
    bool Send(std::span<const std::uint8_t> bytes);
    bool Send(std::string_view text);
    bool SendReady();
    std::vector<std::uint8_t> RandomBytes(int count, int excluded);

    const SimOptions& options_;
    TargetPort& port_;
    SharedReport& report_;
    const std::atomic<unsigned>& powerUps_;
    unsigned powerUpsTaken_ = 0;
    int board_ = 0; // the power-ups so far, from 1
    SimFaults faults_; // of this board
    int boardFrames_ = 0; // frames this board received, resends included
    Clock::time_point lastActivity_ {}; // the last byte in or out
    std::vector<std::uint8_t> pending_;
    int lateReadyLeft_ = 0;
    int restartsOnEraseLeft_ = 0;
    std::mt19937 random_;
};

} // namespace sim
