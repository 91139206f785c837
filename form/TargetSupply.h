#pragma once
#include "engine/Session.h"

#include <string>

// A target that the program supplies itself: the built-in simulated target. It stands in for the
// user's hands: it powers the board on its line up whenever Connect Target waits for one. Called
// on the window's thread.
class TargetSupply {
public:
    virtual ~TargetSupply() = default;
    // The device path of the line the board is on.
    virtual std::string CurrentLine() const = 0;
    // The form's refresh, every 200 ms while an action runs, with what the session does.
    virtual void Tick(const SessionProgress& progress) = 0;
};
