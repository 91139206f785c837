#pragma once
#include "cli/BoardLogFile.h"
#include "cli/LoadOptions.h"

// Runs one load from the HEX check to the verdict, through the same engine calls as the window,
// and returns the exit status (ExitCode.h). Several targets load at once (GangLoad.h).
int RunLoadSession(const LoadOptions& options);

// Opens --log, if given; false (and said why) when it cannot be opened.
bool OpenBoardLog(const LoadOptions& options, BoardLogFile& log);
