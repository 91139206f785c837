#pragma once
// Finds what the target listens for in the bytes it has received. Bytes that can no longer
// be part of anything are dropped from the front; a possible beginning is kept for later.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "protocol/WireCatalogue.h"

namespace sim {

enum class Command { Erase, Record, EndOfLoad, ReadRequest };

struct ReceivedCommand {
    Command command = Command::Erase;
    std::array<std::uint8_t, wire::kFrameLength> frame {}; // the whole frame, for Command::Record only
};

// True when the acknowledgement appears anywhere in `pending`; it and all before it are
// removed, what follows stays for the ready state.
bool TakeAcknowledgement(std::vector<std::uint8_t>& pending);

// The first complete command in `pending`, removed together with the bytes before it;
// nothing when more bytes are needed.
std::optional<ReceivedCommand> TakeCommand(std::vector<std::uint8_t>& pending);

} // namespace sim
