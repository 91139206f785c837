#pragma once
#include "cli/LoadOptions.h"

// True when the options name more than one target: several --port, or --simulate N above 1.
bool IsGang(const LoadOptions& options);

// Loads the HEX file into every target at once, one session per port on a thread of its own, and
// returns the worst of their exit statuses (WorstExit). The file is checked once before any port
// is touched; a port that fails does not stop the others; Ctrl-C stops them all.
int RunGang(const LoadOptions& options);
