#pragma once
#include "cli/LoadOptions.h"

// Runs one load from the HEX check to the verdict, through the same engine calls as the window,
// and returns the exit status (ExitCode.h). Several targets load at once (GangLoad.h).
int RunLoadSession(const LoadOptions& options);
