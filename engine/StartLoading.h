#pragma once
// What Start Loading does once its preconditions hold, shared by the window and the command
// line: check the HEX file again, make the working files, run the pre-pass, rewind the HEX file
// and erase the target. Nothing is sent when the file is refused.

#include "engine/HexFileCheck.h"
#include "engine/LoaderState.h"
#include "protocol/WireCatalogue.h"

enum class StartLoadResult {
    Started, // erase acknowledged; the idle steps now send the records
    HexRefused, // the file would not load as written; see hexCheck
    TmpFileFailed, // a working file could not be created
    ImageFailed, // the HEX file could not be read or the expected image not written
    EraseFailed, // the target refused the erase or did not answer it
    Cancelled, // the wait hook stopped the erase
    PortLost, // the port went away during the erase
};

struct StartLoadOutcome {
    StartLoadResult result = StartLoadResult::HexRefused;
    HexCheckResult hexCheck;
};

StartLoadOutcome StartLoading(LoaderState& state, std::uint32_t eraseReadLimit = wire::kEraseReplyReadLimit);
