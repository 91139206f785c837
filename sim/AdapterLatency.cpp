/*
 * Keeps the simulated adapter's latency timer, clamped to 1 to 255 ms, either as a fixed number or
 * in a file laid out like sysfs. WithTimerFile finds the loader device's number, makes the folders
 * and writes the starting value; Current rereads the file on every call; the destructor removes
 * the file and climbs back up removing folders while they are empty. The move constructor empties
 * the source's path, so only one object removes the file.
 */
#include "sim/AdapterLatency.h"

#include "sim/PlatformLine.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <utility>

namespace sim {
namespace {

namespace fs = std::filesystem;

// The timer's range on FTDI chips.
constexpr int kMinLatencyMs = 1;
constexpr int kMaxLatencyMs = 255;
// dev/char/<major>:<minor>/device under the root.
constexpr int kFoldersMade = 4;

} // namespace

// Out-of-range values are clamped: 0 becomes 1 and 300 becomes 255.
AdapterLatency::AdapterLatency(int latencyMs)
    : latencyMs_(std::clamp(latencyMs, kMinLatencyMs, kMaxLatencyMs))
{
}

std::optional<AdapterLatency> AdapterLatency::WithTimerFile(
    int latencyMs, const std::string& sysfsRoot, const std::string& loaderPath)
{
    const std::string number = CharDeviceNumber(loaderPath);
    if (number.empty())
        return std::nullopt;
    const fs::path deviceDir = fs::path(sysfsRoot) / "dev/char" / number / "device";
    std::error_code error;
    // Folders that already exist are no error here.
    fs::create_directories(deviceDir, error);
    if (error)
        return std::nullopt;
    AdapterLatency latency(latencyMs);
    latency.timerPath_ = (deviceDir / "latency_timer").string();
    std::ofstream file(latency.timerPath_, std::ios::trunc);
    file << latency.latencyMs_ << "\n";
    file.close();
    // Checked after close, so that a file that could not be opened and a write that did not get
    // through both fail.
    if (file.fail())
        return std::nullopt;
    return latency;
}

AdapterLatency::AdapterLatency(AdapterLatency&& other) noexcept
    : latencyMs_(other.latencyMs_)
    , timerPath_(std::exchange(other.timerPath_, {}))
{
}

AdapterLatency::~AdapterLatency()
{
    if (timerPath_.empty())
        return;
    std::error_code ignored;
    fs::remove(timerPath_, ignored);
    // device, <major>:<minor>, char and dev, each only while empty, so that a neighbour's stays.
    fs::path dir = fs::path(timerPath_).parent_path();
    // Removing a folder that still holds something fails and stops the climb, and the count stops
    // it after four, so the sysfs root itself is never removed.
    for (int level = 0; level < kFoldersMade && fs::remove(dir, ignored); ++level)
        dir = dir.parent_path();
}

std::chrono::milliseconds AdapterLatency::Current()
{
    if (!timerPath_.empty()) {
        std::ifstream file(timerPath_);
        std::string text;
        std::getline(file, text);
        int value = 0;
        // The whole line must be a number: "7" is taken, while "", "7x" or a missing file keep the
        // last value.
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (error == std::errc() && end == text.data() + text.size())
            latencyMs_ = std::clamp(value, kMinLatencyMs, kMaxLatencyMs);
    }
    return std::chrono::milliseconds(latencyMs_);
}

} // namespace sim
