#pragma once
#include "engine/Session.h"

#include <string>

// What a gang's status line says of one port while it runs.
struct PortStatus {
    std::string text; // "Loading    45%  460/1024 records", "waiting for the target's sync", ...
    // Changes when the port enters another step or passes a quarter of one: the plain output
    // (no terminal) gets a line for each change.
    int step = 0;
    bool ended = false; // the run ended, or has its outcome; text is its summary
    bool toldByRun = false; // the run says this in a line of its own
};

PortStatus StatusOf(const SessionProgress& progress);
// A port whose run ended shows how it ended.
PortStatus FinishedStatus(const std::string& summary);
// The status with the boards passed and failed so far on the port, for board after board.
PortStatus WithBoardCounts(PortStatus status, int passed, int failed);
