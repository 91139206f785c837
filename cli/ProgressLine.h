#pragma once
#include "engine/Phase.h"

#include <string>

// How far a step is, as the progress display and a gang's status lines show it:
// "Loading    44%  460/1024 records". The count shown is whole and never past the total, and the
// percent is the one of the count shown.
std::string ProgressLine(Phase phase, float done, float total);
