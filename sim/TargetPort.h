#pragma once
// The target's side of the line: receiving, and sending at the configured pace and in the
// configured pieces. Every wait here ends early when the simulator stops.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <random>
#include <span>
#include <vector>

#include "sim/AdapterBuffer.h"
#include "sim/AdapterLatency.h"
#include "sim/SharedReport.h"
#include "sim/TargetLine.h"

namespace sim {

class TargetPort {
public:
    using Clock = std::chrono::steady_clock;

    struct Delivery {
        // The line's rate both ways: output goes out and input comes in no faster than a byte per
        // ten bit times. 0: as fast as the pseudo-terminal takes it.
        std::uint32_t baud = 0;
        bool chunked = false;
        std::uint32_t seed = 1;
    };

    // With an adapter, output reaches the line through a simulated USB serial adapter whose
    // latency timer `adapter` keeps; its packets are counted in `report`. `powerUps` counts the
    // power-ups asked for: one asked for while a board runs cuts its work short, as pulling the
    // power does.
    TargetPort(TargetLine& line, const std::atomic<bool>& stopping, const std::atomic<unsigned>& powerUps,
        Delivery delivery, AdapterLatency* adapter, SharedReport& report);

    // The work in hand must stop: the simulator stops, or the board is powered up anew.
    bool Stopping() const { return Quitting() || (boardRunning_ && powerUps_.load() != boardPowerUps_); }
    // The simulator stops.
    bool Quitting() const { return stopping_.load(); }
    // A board runs from here, powered up by the first `powerUps` asked for; a later one stops it.
    void StartBoard(unsigned powerUps);
    void EndBoard() { boardRunning_ = false; }

    // Appends what arrives to `into`. Returns once something arrived, a wake-up came or the
    // deadline passed; false once stopping. On a paced line a byte arrives a byte time after the
    // one before it at the earliest, however fast the other end wrote it.
    bool Receive(std::vector<std::uint8_t>& into, Clock::time_point deadline);

    // Delivers every byte; false once stopping (the rest is then not sent).
    bool Send(std::span<const std::uint8_t> bytes);

    // Only a stop cuts this short; false once stopping.
    bool SleepUntil(Clock::time_point deadline);

private:
    bool WritePaced(std::span<const std::uint8_t> bytes);
    void QueueInbound(std::span<const std::uint8_t> bytes);
    // Moves the inbound bytes whose time has come to `into`; true when there were any.
    bool TakeArrived(std::vector<std::uint8_t>& into);
    Clock::duration ByteTime() const;
    // Out of the target's UART: into the adapter, or straight onto the line.
    bool Emit(std::span<const std::uint8_t> bytes);
    bool WriteNow(std::span<const std::uint8_t> bytes);
    // A wait ends at the adapter's next packet, and sends it.
    Clock::time_point Until(Clock::time_point deadline) const;
    bool SendHeldIfDue();
    bool SendPacket(Clock::time_point now);

    TargetLine& line_;
    const std::atomic<bool>& stopping_;
    const std::atomic<unsigned>& powerUps_;
    bool boardRunning_ = false;
    unsigned boardPowerUps_ = 0; // the power-ups asked for when the running board started
    const Delivery delivery_;
    std::mt19937 pieceRandom_;
    AdapterLatency* const adapter_;
    std::optional<AdapterBuffer> adapterBuffer_;
    std::chrono::milliseconds packetLatency_ {};
    SharedReport& report_;
    Clock::time_point nextByteAt_ {};
    struct Inbound {
        Clock::time_point at; // when its stop bit is in
        std::uint8_t byte;
    };
    std::deque<Inbound> inbound_;
    Clock::time_point lastArrival_ {};
    // Once the line fails (device gone), output falls off it and input never comes; the target
    // goes on so that Stop() and the report behave as usual.
    bool lineBroken_ = false;
};

} // namespace sim
