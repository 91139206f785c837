#pragma once
// The report shared between the target's thread, which changes it, and anyone watching it.

#include <condition_variable>
#include <functional>
#include <mutex>

#include "sim/SimReport.h"

namespace sim {

class SharedReport {
public:
    // Runs `change` under the lock and wakes every waiter.
    void Update(const std::function<void(SimReport&)>& change);
    SimReport Snapshot() const;
    // True as soon as `done` holds; false if it still does not after timeoutMs.
    bool WaitFor(const std::function<bool(const SimReport&)>& done, int timeoutMs) const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    SimReport report_;
};

} // namespace sim
