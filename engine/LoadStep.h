#pragma once
// The engine's small steps, run one after another by the session: loading, reading back and
// verifying. Each call does a little work and returns.

#include "engine/LoaderState.h"

// Runs the current phase's step; moves from reading back to verifying once both markers came.
void IdleStep(LoaderState& state);
// Switches the phase and restarts the progress against the expected image's length.
void SetPhase(LoaderState& state, Phase phase);
// One character of the HEX file and at most one frame, once the target is connected and erased.
// A frame whose exchange was cut short (linkFault set) is sent again by the next call.
void LoadStep(LoaderState& state);
