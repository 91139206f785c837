#pragma once
#include "protocol/WireCatalogue.h"
#include "serial/ComPort.h"

#include <array>
#include <cstdint>
#include <functional>

// Called by every wait on the target, at least every 100 ms. Return false to stop waiting: the
// operation then ends as cancelled and sets none of the flags that success sets.
using WaitHook = std::function<bool()>;

// What the link to the target works on: the port, the outgoing frame, the last echo and the
// front end's wait hook. Nothing else of the loader's state is the link's business.
struct LinkState {
    CComPort port;
    // A 4-byte command word, then record number and data for a record frame.
    std::array<std::uint8_t, wire::kFrameLength> txFrame {};
    // What the target echoed after the last verified send.
    std::array<std::uint8_t, wire::kFrameLength> echoBuffer {};
    WaitHook waitHook;
    // The target's last ready byte has been read and no command has gone out since: it takes the
    // next command without another ready byte (the handshake's ready byte, before the erase).
    bool readyTaken = false;
    // How long a record frame's echo is awaited. Tests make it short; the target needs the default.
    int frameEchoMs = wire::kFrameEchoMs;
};
