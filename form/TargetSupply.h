#pragma once
#include <memory>
#include <string>

class MemoryLine;

// A target that the program supplies itself: the built-in simulated target. It stands in for the
// user's hands: it puts a fresh board on the line for each round and powers it up once Connect
// Target waits for it. Called on the window's thread.
class TargetSupply {
public:
    virtual ~TargetSupply() = default;
    // The port text of the line the current board is on: a device path, or the name of a line
    // inside the process.
    virtual std::string CurrentLine() const = 0;
    // The line inside the process the current board is on; null when it is a device that the
    // port opens by its path (a pseudo-terminal).
    virtual std::shared_ptr<MemoryLine> CurrentMemoryLine() const = 0;
    // When the current board has been connected before (it never announces itself again), puts a
    // fresh one on a new line and returns that line's port text; otherwise returns an empty string.
    virtual std::string FreshLine() = 0;
    // Connect Target now waits for the board's sync; the board powers up at a later Tick.
    virtual void ConnectWaiting() = 0;
    // The form's refresh, every 200 ms while an action runs.
    virtual void Tick() = 0;
};
