#pragma once
#include "engine/Session.h"

#include <memory>
#include <string>

class MemoryLine;

// A target that the program supplies itself: the built-in simulated target. It stands in for the
// user's hands: it powers the board on its line up whenever Connect Target waits for one. Called
// on the window's thread.
class TargetSupply {
public:
    virtual ~TargetSupply() = default;
    // The port text of the line the board is on: a device path, or the name of a line inside the
    // process.
    virtual std::string CurrentLine() const = 0;
    // The line inside the process the board is on; null when it is a device that the port opens
    // by its path (a pseudo-terminal).
    virtual std::shared_ptr<MemoryLine> CurrentMemoryLine() const = 0;
    // The form's refresh, every 200 ms while an action runs, with what the session does.
    virtual void Tick(const SessionProgress& progress) = 0;
};
