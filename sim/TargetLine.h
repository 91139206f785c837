#pragma once
// The target's end of its line, as the target's port (TargetPort) sees it: reads and writes that
// never wait, and one wait for the line or a wake-up. A pseudo-terminal or a serial device on
// POSIX systems (PtyLine), or a line inside the process (MemoryTargetLine).

#include <chrono>
#include <cstdint>
#include <span>

namespace sim {

class TargetLine {
public:
    using Clock = std::chrono::steady_clock;

    struct Transfer {
        std::size_t count = 0;
        bool broken = false; // the line failed: the other end or the device has gone
    };
    struct Events {
        bool readable = false;
        bool writable = false;
        bool hungUp = false; // an error or a hang-up on the line
        bool woken = false; // Wake() ended the wait
    };

    virtual ~TargetLine() = default;

    // What has arrived, up to into.size() bytes; 0 when nothing has.
    virtual Transfer Read(std::span<std::uint8_t> into) = 0;
    // As many of the bytes as the line takes now; 0 when it takes none for the moment.
    virtual Transfer Write(std::span<const std::uint8_t> bytes) = 0;
    // Until the line is readable (forRead) or writable (forWrite), a hang-up, a Wake(), or the
    // deadline (Clock::time_point::max(): none).
    virtual Events Wait(bool forRead, bool forWrite, Clock::time_point deadline) = 0;
    // Ends the current or the next Wait, from any thread.
    virtual void Wake() = 0;
};

} // namespace sim
