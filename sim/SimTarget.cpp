#include "sim/SimTarget.h"

#include <sys/prctl.h>

#include <system_error>
#include <utility>

#include "sim/TargetFirmware.h"
#include "sim/TargetPort.h"

namespace sim {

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
    if (started_)
        return false;
    started_ = true;
    line_ = options_.devicePath.empty() ? OpenPseudoTerminal() : OpenSerialDevice(options_.devicePath);
    wake_ = WakeEvent::Create();
    if (!line_ || !wake_) {
        line_.reset();
        wake_.reset();
        return false;
    }
    loaderPath_ = line_->loaderPath;
    if (!StartAdapter()) {
        line_.reset();
        wake_.reset();
        return false;
    }
    try {
        thread_ = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
        line_.reset();
        wake_.reset();
        adapterLatency_.reset();
        return false;
    }
    return true;
}

bool SimTarget::StartAdapter()
{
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
    powerUps_.fetch_add(1);
    if (wake_)
        wake_->Signal();
}

void SimTarget::Stop()
{
    stopping_.store(true);
    if (wake_)
        wake_->Signal();
    if (thread_.joinable())
        thread_.join();
    // The master goes first: that is the moment a loader on the slave sees the device vanish.
    if (line_)
        line_->target.Reset();
    line_.reset();
    wake_.reset();
    adapterLatency_.reset();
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
    // The line's pace is a byte every 260 us at 38400 baud; the default timer slack of 50 us
    // would stretch every paced wait by a fifth of that.
    ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    TargetPort port(line_->target.Get(), wake_->Fd(), stopping_, powerUps_,
        { options_.baud, options_.faults.chunked, options_.seed }, adapterLatency_ ? &*adapterLatency_ : nullptr,
        report_);
    TargetFirmware firmware(options_, port, report_, powerUps_);
    firmware.Run();
}

} // namespace sim
