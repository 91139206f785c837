#pragma once
// A simulated DK4xx target on a pseudo-terminal (or a real serial device), running on its own
// thread, so that the loader can be exercised without hardware.

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "sim/AdapterLatency.h"
#include "sim/LineOpener.h"
#include "sim/SharedReport.h"
#include "sim/SimOptions.h"
#include "sim/SimReport.h"
#include "sim/WakeEvent.h"

namespace sim {

class SimTarget {
public:
    explicit SimTarget(SimOptions options);
    ~SimTarget();
    SimTarget(const SimTarget&) = delete;
    SimTarget& operator=(const SimTarget&) = delete;

    // Opens the line (and the adapter's timer file) and starts the target; false when the line
    // or the timer file cannot be made or the target was started before.
    bool Start();
    // The pty slave's /dev/pts/N, or the device path; empty before Start().
    const std::string& LoaderPath() const;
    // The simulated adapter's latency_timer file; empty without one. Removed by Stop().
    std::string AdapterTimerPath() const;
    // Powers the target up now (it normally waits for this with waitForPowerUp). While it runs,
    // this powers it up anew, as a board swapped or switched off and on: it drops what it was
    // doing and syncs again, and keeps the image it stores.
    void PowerUp();
    // Idempotent. Closing the pty master makes a loader holding the slave see a hang-up.
    void Stop();

    SimReport Report() const;
    // True as soon as `done` holds for the report; false after timeoutMs.
    bool WaitFor(std::function<bool(const SimReport&)> done, int timeoutMs) const;

private:
    bool StartAdapter();
    void Run();

    const SimOptions options_;
    std::optional<OpenedLine> line_;
    std::optional<WakeEvent> wake_;
    std::optional<AdapterLatency> adapterLatency_;
    std::atomic<bool> stopping_ { false };
    std::atomic<unsigned> powerUps_ { 0 }; // asked for by PowerUp()
    bool started_ = false;
    std::string loaderPath_;
    SharedReport report_;
    std::thread thread_;
};

} // namespace sim
