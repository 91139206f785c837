#pragma once
// The simulated target on a line the loader can open by its port text. Every form test gets its
// target here, so that the line under it (a pseudo-terminal today) can be swapped in one place.

#include "sim/SimTarget.h"
#include "support/SimFixture.h"

#include <memory>

inline std::unique_ptr<sim::SimTarget> PlugTestTarget(const sim::SimOptions& options = FastSimOptions())
{
    auto target = std::make_unique<sim::SimTarget>(options);
    if (!target->Start())
        return nullptr;
    return target;
}

// The port text that opens the target's line.
inline std::string PortTextOf(const sim::SimTarget& target)
{
    return target.LoaderPath();
}
