#pragma once
// Opens the target's end of the line: a fresh pseudo-terminal pair, or a real serial device.

#include <optional>
#include <string>

#include "serial/UniqueFd.h"

namespace sim {

struct OpenedLine {
    UniqueFd target; // the target talks here: the pty master, or the device itself
    UniqueFd slaveHold; // the simulator's own hold on the pty slave (not used for a device)
    std::string loaderPath; // what the loader opens
};

// Master is non-blocking and close-on-exec; the slave is raw before this returns and stays
// open, so the master never sees a hang-up while no loader has the slave open.
std::optional<OpenedLine> OpenPseudoTerminal();

// Raw 38400 8N1, non-blocking.
std::optional<OpenedLine> OpenSerialDevice(const std::string& path);

// Raw 8N1 at 38400 with no flow control and reads that never wait, so every byte value
// passes unchanged.
bool MakeRaw(int fd);

} // namespace sim
