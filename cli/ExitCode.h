#pragma once
// The exit statuses are the engine's: the board log records them for the windows too.
#include "engine/ExitCode.h"
