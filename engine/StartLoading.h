#pragma once
// What Start Loading does once its preconditions hold: check the HEX file again, make the working
// files, run the pre-pass, rewind the HEX file and erase the target. Nothing is sent when the file
// is refused.

#include "engine/HexFileCheck.h"
#include "engine/LoaderState.h"
#include "engine/SessionOutcome.h"
#include "protocol/WireCatalogue.h"

// The part before the erase: reads and checks the file again, makes the working files, writes the
// expected image and rewinds the HEX file. Started (the images are ready), HexRefused, TmpFileFailed
// or ImageFailed; nothing is left on disk unless Started.
StartOutcome PrepareImages(LoaderState& state, HexCheckResult& hexCheck);

// Started, HexRefused (hexCheck says why), TmpFileFailed, ImageFailed, EraseRefused, EraseNoReply,
// Cancelled or PortLost. Started and only Started leaves eraseAcked at 1.
StartOutcome PrepareAndErase(
    LoaderState& state, HexCheckResult& hexCheck, std::uint32_t eraseReadLimit = wire::kEraseReplyReadLimit);
