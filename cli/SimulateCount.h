#pragma once
#include "cli/LoadOptions.h"

#include <string>

// The most simulated targets one run starts: each is a thread and a pseudo-terminal of its own.
inline constexpr int kMostSimulated = 64;

// --simulate [N]: a plain --simulate is one target. The option may take the HEX file's name as its
// value (--simulate firmware.hex); that is the file then, not a count. Sets options.simulated
// (and options.hexPath in that case); returns what is wrong, or empty.
std::string ResolveSimulate(const std::string& value, LoadOptions& options);
