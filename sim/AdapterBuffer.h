#pragma once
// A USB serial adapter between the target's UART and the loader, as FTDI chips behave: what the
// target sends is collected and goes to the host in packets, when a packet is full or when the
// adapter's latency timer runs out, whichever comes first. The timer restarts with every packet
// and keeps running while nothing is held, so a short reply waits for the next timer tick.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace sim {

class AdapterBuffer {
public:
    using Clock = std::chrono::steady_clock;
    // A full-speed bulk packet of 64 bytes less the two modem status bytes an FTDI chip puts first.
    static constexpr std::size_t kPacketBytes = 62;

    explicit AdapterBuffer(Clock::time_point start)
        : timerStart_(start)
    {
    }

    // One byte from the target at `now`, with the latency timer in force. True when the packet is
    // full and must go out now (Take).
    bool Add(std::uint8_t byte, Clock::time_point now, std::chrono::milliseconds latency);
    // When the timer sends what is held; time_point::max() while nothing is held.
    Clock::time_point SendAt() const { return sendAt_; }
    bool Empty() const { return held_.empty(); }
    // What goes to the host now; the timer starts again.
    std::vector<std::uint8_t> Take(Clock::time_point now);

private:
    std::vector<std::uint8_t> held_;
    Clock::time_point timerStart_;
    Clock::time_point sendAt_ = Clock::time_point::max();
    std::chrono::milliseconds sendAtLatency_ {};
};

} // namespace sim
