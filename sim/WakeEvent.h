#pragma once
// Lets another thread interrupt the target's waits (stop, power-up) without signals.

#include <optional>

#include "serial/UniqueFd.h"

namespace sim {

class WakeEvent {
public:
    static std::optional<WakeEvent> Create();

    int Fd() const { return fd_.Get(); }
    void Signal() const;
    // Clears pending signals so that the next wait blocks again.
    void Drain() const;

private:
    explicit WakeEvent(UniqueFd fd)
        : fd_(std::move(fd))
    {
    }
    UniqueFd fd_;
};

} // namespace sim
