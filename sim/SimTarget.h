#pragma once
// A simulated DK4xx target on a pseudo-terminal (or a real serial device, or a line inside the
// process), running on its own thread, so that the loader can be exercised without hardware.

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "serial/MemoryLine.h"
#include "sim/AdapterLatency.h"
#include "sim/SharedReport.h"
#include "sim/SimOptions.h"
#include "sim/SimReport.h"
#include "sim/TargetLine.h"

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
    // The pty slave's /dev/pts/N, or the device path, or a name for a line inside the process;
    // empty before Start().
    const std::string& LoaderPath() const;
    // The loader's way to a line inside the process (see SimOptions::inMemory); null for a
    // pseudo-terminal or a device.
    std::shared_ptr<MemoryLine> InMemoryLine() const { return memoryLine_; }
    // The simulated adapter's latency_timer file; empty without one. Removed by Stop().
    std::string AdapterTimerPath() const;
    // Powers the target up now (it normally waits for this with waitForPowerUp). While it runs,
    // this powers it up anew, as a board swapped or switched off and on: it drops what it was
    // doing and syncs again, and keeps the image it stores.
    void PowerUp();
    // Idempotent. Closing the pty master, or hanging the line inside the process up, makes a
    // loader holding the line see the device go.
    void Stop();

    SimReport Report() const;
    // True as soon as `done` holds for the report; false after timeoutMs.
    bool WaitFor(std::function<bool(const SimReport&)> done, int timeoutMs) const;

private:
    bool StartAdapter();
    // Closes the target's end of the line.
    void Release();
    void Run();

    const SimOptions options_;
    std::unique_ptr<TargetLine> line_;
    std::shared_ptr<MemoryLine> memoryLine_;
    std::optional<AdapterLatency> adapterLatency_;
    std::atomic<bool> stopping_ { false };
    std::atomic<unsigned> powerUps_ { 0 }; // asked for by PowerUp()
    bool started_ = false;
    std::string loaderPath_;
    SharedReport report_;
    std::thread thread_;
};

} // namespace sim
