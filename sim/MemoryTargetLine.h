#pragma once
// The target's end of a MemoryLine. Stopping the target hangs the line up (see SimTarget::Stop).

#include "serial/MemoryLine.h"
#include "sim/TargetLine.h"

#include <memory>

namespace sim {

class MemoryTargetLine final : public TargetLine {
public:
    explicit MemoryTargetLine(std::shared_ptr<MemoryLine> line);

    Transfer Read(std::span<std::uint8_t> into) override;
    Transfer Write(std::span<const std::uint8_t> bytes) override;
    Events Wait(bool forRead, bool forWrite, Clock::time_point deadline) override;
    void Wake() override;

private:
    std::shared_ptr<MemoryLine> line_;
};

} // namespace sim
