#pragma once
// What Start Loading does once its preconditions hold: check the HEX file again, make the working
// files, run the pre-pass, rewind the HEX file and erase the target. Nothing is sent when the file
// is refused.

#include "engine/HexFileCheck.h"
#include "engine/LoaderState.h"
#include "engine/SessionOutcome.h"
#include "protocol/TargetLink.h"

// Started, HexRefused (hexCheck says why), TmpFileFailed, ImageFailed, EraseRefused, EraseNoReply,
// TargetRestarted, Cancelled or PortLost. Started and only Started leaves eraseAcked at 1.
StartOutcome PrepareAndErase(LoaderState& state, HexCheckResult& hexCheck, ReplyLimits eraseLimits = kEraseReplyLimits);
