#pragma once
// The engine's small steps, run by the front end's idle loop: loading (phase 1), reading back
// (phase 2) and verifying (phase 3). Each call does a little work and returns.

#include "engine/LoaderState.h"

#include <cstdint>

inline constexpr std::uint8_t kPhaseLoading = 1;
inline constexpr std::uint8_t kPhaseReadingBack = 2;
inline constexpr std::uint8_t kPhaseVerifying = 3;

// Runs the current phase's step; moves from reading back to verifying once both markers came.
void IdleStep(LoaderState& state);
// Switches the phase and restarts the progress counters against the expected image's length.
void SetPhase(LoaderState& state, std::uint8_t phase);
// One character of the HEX file and at most one frame, once the target is connected and erased.
// A frame whose exchange was cut short (linkFault set) is sent again by the next call.
void LoadStep(LoaderState& state);
