#pragma once
// The simulated adapter's latency timer. Fixed, or kept in a file laid out as sysfs shows an FTDI
// adapter's timer (<root>/dev/char/<major>:<minor>/device/latency_timer for the loader's end of
// the line): a loader whose sysfs root is <root> finds the file, lowers it to 1 while it has the
// port open and puts it back afterwards, and the adapter follows.

#include <chrono>
#include <optional>
#include <string>

namespace sim {

class AdapterLatency {
public:
    // A timer nobody can change.
    explicit AdapterLatency(int latencyMs);
    // Makes the timer file for the device at loaderPath under sysfsRoot, holding latencyMs.
    // Nothing when the device or the file cannot be made.
    static std::optional<AdapterLatency> WithTimerFile(
        int latencyMs, const std::string& sysfsRoot, const std::string& loaderPath);
    // Removes the file and the folders it made, as far as they are empty.
    ~AdapterLatency();
    AdapterLatency(AdapterLatency&& other) noexcept;
    AdapterLatency& operator=(AdapterLatency&&) = delete;
    AdapterLatency(const AdapterLatency&) = delete;
    AdapterLatency& operator=(const AdapterLatency&) = delete;

    // The timer now: read from the file each time, keeping the last good value when the file
    // holds no whole number (a write in progress) or has gone.
    std::chrono::milliseconds Current();
    const std::string& TimerPath() const { return timerPath_; }

private:
    int latencyMs_;
    std::string timerPath_; // empty: fixed
};

} // namespace sim
