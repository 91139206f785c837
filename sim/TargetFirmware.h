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
    TargetFirmware(
        const SimOptions& options, TargetPort& port, SharedReport& report, const std::atomic<bool>& poweredUp);

    // Returns when the port stops.
    void Run();

private:
    using Clock = TargetPort::Clock;
    enum class Outcome { Ready, Restart, Silent, Stopped };

    bool AwaitPowerUp();
    Outcome Handshake();
    bool AwaitAcknowledgement();
    Outcome ServeCommands();
    Outcome OnErase();
    Outcome OnRecord(const ReceivedCommand& received);
    Outcome OnEndOfLoad();
    Outcome OnReadRequest();
    void StaySilent();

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
    const std::atomic<bool>& poweredUp_;
    std::vector<std::uint8_t> pending_;
    int lateReadyLeft_;
    int restartsOnEraseLeft_;
    std::mt19937 random_;
};

} // namespace sim
