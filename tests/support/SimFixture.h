#pragma once
// A loader state connected to a simulated target over a pseudo-terminal, with a wait hook that
// fails a test after a while instead of letting it hang.

#include "engine/LoaderState.h"
#include "sim/SimTarget.h"
#include "support/WaitBound.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

// A target that syncs and erases quickly, so that tests spend little time waiting on it.
inline sim::SimOptions FastSimOptions()
{
    sim::SimOptions options;
    options.syncIntervalMs = 60;
    options.eraseDelayMs = 20;
    return options;
}

class SimFixture : public ::testing::Test {
protected:
    static sim::SimOptions FastOptions() { return FastSimOptions(); }

    void StartTarget(const sim::SimOptions& options = FastOptions())
    {
        target = std::make_unique<sim::SimTarget>(options);
        ASSERT_TRUE(target->Start());
        ASSERT_EQ(InitLoader(state, target->LoaderPath()), PortOutcome::Ok);
        state.link.waitHook = WaitsUntilBound(std::chrono::seconds(40));
    }

    LoaderState state;
    std::unique_ptr<sim::SimTarget> target;
};
