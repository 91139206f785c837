#pragma once
// The target's end of a line of this machine: the master of a pseudo-terminal pair, or a serial
// device, with an event that wakes its waits.

#include "serial/UniqueFd.h"
#include "sim/LineOpener.h"
#include "sim/TargetLine.h"
#include "sim/WakeEvent.h"

namespace sim {

class PtyLine final : public TargetLine {
public:
    PtyLine(OpenedLine line, WakeEvent wake);
    // Closes the target's end first: that is the moment a loader on the slave sees the line go.
    ~PtyLine() override;

    Transfer Read(std::span<std::uint8_t> into) override;
    Transfer Write(std::span<const std::uint8_t> bytes) override;
    Events Wait(bool forRead, bool forWrite, Clock::time_point deadline) override;
    void Wake() override;

private:
    OpenedLine line_;
    WakeEvent wake_;
};

} // namespace sim
