#pragma once
#include <cstdint>

// The engine's three phases, in the order of a round. The values are the ones the loader state
// has always carried (1 loading, 2 reading back, 3 verifying).
enum class Phase : std::uint8_t {
    Loading = 1,
    ReadingBack = 2,
    Verifying = 3,
};
