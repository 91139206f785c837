#pragma once
// The simulated target on a line the loader can open by its port text. Every form test gets its
// target here, so that the line under it is chosen in one place: a pseudo-terminal where the
// platform has them, a line inside the process elsewhere (Windows), which the form then knows by
// its name.

#include "form/FormLogic.h"
#include "sim/SimTarget.h"
#include "support/SimFixture.h"

#include <atomic>
#include <memory>
#include <string>

inline std::unique_ptr<sim::SimTarget> PlugTestTarget(const sim::SimOptions& options = FastSimOptions())
{
    static std::atomic<int> plugged { 0 };
    sim::SimOptions named = options;
    named.lineName = "test line " + std::to_string(++plugged);
    auto target = std::make_unique<sim::SimTarget>(named);
    if (!target->Start())
        return nullptr;
    return target;
}

// The port text that opens the target's line.
inline std::string PortTextOf(const sim::SimTarget& target)
{
    return target.LoaderPath();
}

// Cables the target to the form: a line inside the process is opened by its name only where the
// form has been told of it.
inline void CableTo(FormLogic& form, const sim::SimTarget& target)
{
    if (std::shared_ptr<MemoryLine> line = target.InMemoryLine())
        form.AddMemoryLine(PortTextOf(target), std::move(line));
}
