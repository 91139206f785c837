#pragma once
// What Start Loading does once its preconditions hold: check the HEX file again, make the working
// files, run the pre-pass, rewind the HEX file and erase the target. Nothing is sent when the file
// is refused.

#include "engine/HexFileCheck.h"
#include "engine/LoaderState.h"
#include "engine/SessionOutcome.h"
#include "protocol/TargetLink.h"

// Where the HEX text of a load comes from.
enum class HexSource : std::uint8_t {
    Reread, // the file as it is on disk now, read and checked again
    Held, // the text held since it was read and checked, whatever happened to the file since
};

// The part before the erase: makes the working files, writes the expected image and rewinds the
// HEX text. Started (the images are ready), HexRefused, TmpFileFailed or ImageFailed; nothing is
// left on disk unless Started.
StartOutcome PrepareImages(LoaderState& state, HexCheckResult& hexCheck, HexSource source = HexSource::Reread);

// Started, HexRefused (hexCheck says why), TmpFileFailed, ImageFailed, EraseRefused, EraseNoReply,
// TargetRestarted, Cancelled or PortLost. Started and only Started leaves eraseAcked at 1.
StartOutcome PrepareAndErase(LoaderState& state, HexCheckResult& hexCheck, ReplyLimits eraseLimits = kEraseReplyLimits,
    HexSource source = HexSource::Reread);
