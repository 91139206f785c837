#pragma once
// How a board ended in the window, in the board log's words, from the session's outcomes.

#include "engine/BoardRecord.h"
#include "engine/SessionOutcome.h"

#include <optional>

// Nothing when no board was touched: a refused precondition, or a file refused before the erase.
std::optional<BoardOutcome> BoardOutcomeOf(StartOutcome outcome);
// Loaded when the load completed (the verification may follow); nothing when it never started.
std::optional<BoardOutcome> BoardOutcomeOf(LoadOutcome outcome);
// Nothing when no image was asked for.
std::optional<BoardOutcome> BoardOutcomeOf(VerifyOutcome outcome);
