#include "sim/AdapterBuffer.h"

#include <algorithm>
#include <utility>

namespace sim {

bool AdapterBuffer::Add(std::uint8_t byte, Clock::time_point now, std::chrono::milliseconds latency)
{
    latency = std::max(latency, std::chrono::milliseconds(1));
    // The first tick after `now`; a timer set anew while bytes are held counts from its new value.
    if (held_.empty() || latency != sendAtLatency_) {
        const auto ticks = (std::max(now, timerStart_) - timerStart_) / latency + 1;
        sendAt_ = timerStart_ + ticks * latency;
        sendAtLatency_ = latency;
    }
    held_.push_back(byte);
    return held_.size() >= kPacketBytes;
}

std::vector<std::uint8_t> AdapterBuffer::Take(Clock::time_point now)
{
    timerStart_ = now;
    sendAt_ = Clock::time_point::max();
    return std::exchange(held_, {});
}

} // namespace sim
