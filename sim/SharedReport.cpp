/*
 * One mutex guards the report for Update, Snapshot and WaitFor, and each Update wakes WaitFor so
 * it checks its predicate again.
 */
#include "sim/SharedReport.h"

#include <algorithm>
#include <chrono>

namespace sim {

void SharedReport::Update(const std::function<void(SimReport&)>& change)
{
    {
        const std::lock_guard lock(mutex_);
        change(report_);
    }
    // The notify comes after the lock is released, so woken waiters can take the lock at once.
    changed_.notify_all();
}

SimReport SharedReport::Snapshot() const
{
    const std::lock_guard lock(mutex_);
    return report_;
}

bool SharedReport::WaitFor(const std::function<bool(const SimReport&)>& done, int timeoutMs) const
{
    std::unique_lock lock(mutex_);
    // A negative timeout becomes zero, so `done` is still checked once.
    return changed_.wait_for(lock, std::chrono::milliseconds(std::max(0, timeoutMs)), [&] { return done(report_); });
}

} // namespace sim
