#include "sim/MemoryTargetLine.h"

namespace sim {

MemoryTargetLine::MemoryTargetLine(std::shared_ptr<MemoryLine> line)
    : line_(std::move(line))
{
}

TargetLine::Transfer MemoryTargetLine::Read(std::span<std::uint8_t> into)
{
    const std::size_t count = line_->Read(MemoryLine::End::Target, into);
    return { count, count == 0 && line_->HungUp() };
}

TargetLine::Transfer MemoryTargetLine::Write(std::span<const std::uint8_t> bytes)
{
    // The pipe has no limit: whatever the line takes, it takes whole.
    if (!line_->Write(MemoryLine::End::Target, bytes))
        return { 0, true };
    return { bytes.size(), false };
}

TargetLine::Events MemoryTargetLine::Wait(bool forRead, bool forWrite, Clock::time_point deadline)
{
    if (forWrite)
        return { false, true, line_->HungUp(), false };
    // Without a read to wait for, only a wake-up or the deadline ends the wait.
    const MemoryLine::Waited waited = line_->Wait(MemoryLine::End::Target, forRead ? 1 : 0, deadline);
    return { forRead && waited.waiting > 0, false, waited.hungUp, waited.woken };
}

void MemoryTargetLine::Wake()
{
    line_->Wake(MemoryLine::End::Target);
}

} // namespace sim
