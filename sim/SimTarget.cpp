/*
 * Owns the target's line, its optional simulated adapter and the thread that runs the firmware.
 * Start opens either an in-memory line or a platform line, sets up the adapter and starts Run on a
 * new thread. Stop sets the stopping flag, wakes the line, joins the thread and releases
 * everything. Other threads reach the running firmware only through the two atomics, the line's
 * Wake and the shared report.
 */
#include "sim/SimTarget.h"

#include <system_error>
#include <utility>

#include "sim/MemoryTargetLine.h"
#include "sim/PlatformLine.h"
#include "sim/TargetFirmware.h"
#include "sim/TargetPort.h"

namespace sim {

namespace {

// What a line inside the process is called where a device path would stand.
constexpr const char* kInMemoryLineName = "an in-memory line";

} // namespace

SimTarget::SimTarget(SimOptions options)
    : options_(std::move(options))
{
}

SimTarget::~SimTarget()
{
    Stop();
}

bool SimTarget::Start()
{
    // started_ is never cleared, so once a target has stopped it cannot be started again.
    if (started_)
        return false;
    started_ = true;
    if (options_.inMemory || !PlatformHasPseudoTerminals()) {
        memoryLine_ = std::make_shared<MemoryLine>();
        line_ = std::make_unique<MemoryTargetLine>(memoryLine_);
        loaderPath_ = options_.lineName.empty() ? kInMemoryLineName : options_.lineName;
    } else {
        line_ = OpenPlatformLine(options_.devicePath, loaderPath_);
    }
    // The adapter comes after the line because its timer file is named using loaderPath_, which
    // opening the line sets.
    if (!line_ || !StartAdapter()) {
        Release();
        return false;
    }
    try {
        thread_ = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
        Release();
        // The adapter was already made here, unlike the failures above, so it is dropped too.
        adapterLatency_.reset();
        return false;
    }
    return true;
}

bool SimTarget::StartAdapter()
{
    // A latency of 0 or less means there is no adapter at all.
    if (options_.adapterLatencyMs <= 0)
        return true;
    if (options_.adapterSysfsRoot.empty()) {
        adapterLatency_.emplace(options_.adapterLatencyMs);
        return true;
    }
    auto withFile = AdapterLatency::WithTimerFile(options_.adapterLatencyMs, options_.adapterSysfsRoot, loaderPath_);
    if (!withFile)
        return false;
    adapterLatency_.emplace(std::move(*withFile));
    return true;
}

std::string SimTarget::AdapterTimerPath() const
{
    return adapterLatency_ ? adapterLatency_->TimerPath() : std::string();
}

const std::string& SimTarget::LoaderPath() const
{
    return loaderPath_;
}

void SimTarget::PowerUp()
{
    // A counter, not a flag: the firmware compares it with the count it last took, so no call is
    // lost. Wake cuts short a wait so the change is seen promptly.
    powerUps_.fetch_add(1);
    if (line_)
        line_->Wake();
}

void SimTarget::Stop()
{
    stopping_.store(true);
    if (line_)
        line_->Wake();
    // Join before Release: Run works on line_ and adapterLatency_ until the thread ends.
    if (thread_.joinable())
        thread_.join();
    Release();
    adapterLatency_.reset();
}

void SimTarget::Release()
{
    // The target's end goes first: that is the moment a loader on the line sees the device vanish.
    line_.reset();
    // HangUp comes after line_ is reset, the same order as the PtyLine destructor.
    if (memoryLine_)
        memoryLine_->HangUp();
}

SimReport SimTarget::Report() const
{
    return report_.Snapshot();
}

bool SimTarget::WaitFor(std::function<bool(const SimReport&)> done, int timeoutMs) const
{
    return report_.WaitFor(done, timeoutMs);
}

void SimTarget::Run()
{
    const FineWakeUps wakeUps;
    // The port and the firmware live only on this thread and hold references to the members, which
    // Stop keeps alive until the join.
    TargetPort port(*line_, stopping_, powerUps_, { options_.baud, options_.faults.chunked, options_.seed },
        adapterLatency_ ? &*adapterLatency_ : nullptr, report_);
    TargetFirmware firmware(options_, port, report_, powerUps_);
    firmware.Run();
}

} // namespace sim
