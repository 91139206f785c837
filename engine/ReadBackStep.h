#pragma once
#include "engine/LoaderState.h"

// One receive of the read-back: asks the target for its image on the first call, then writes
// every byte after the start marker, up to and including the end marker, to the read-back image.
// A wait cut short on the first call sets linkFault and sends the request again next time.
void ReadBackStep(LoaderState& state);
