#pragma once
// A wait hook for tests: waits on the target go on until the bound, so that a broken exchange
// fails the test instead of hanging it.

#include <chrono>
#include <functional>

inline std::function<bool()> WaitsUntilBound(std::chrono::steady_clock::duration bound)
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    return [deadline] { return std::chrono::steady_clock::now() < deadline; };
}
