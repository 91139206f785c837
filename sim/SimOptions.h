#pragma once
// How the simulated target behaves: where its line is, how fast it talks, and which faults it
// shows. Plain data so that tests and the command line fill it the same way.

#include <cstdint>
#include <string>

namespace sim {

struct SimFaults {
    int noiseBytesBeforeSync = 0; // random bytes sent once before the first sync
    int lateReadyCount = 0; // the first N acknowledgements get their "R" only after lateReadyMs;
    int lateReadyMs = 300; //   the target then restarts: it syncs again until acknowledged anew
    int corruptEchoFrame = 0; // 1-based count of frames received (resends count); that frame's echo
    int corruptEchoOffset = 10; //   has the byte at this offset (0..23) xored with 0xFF
    int shortEchoFrame = 0; // that frame's echo holds only the first shortEchoBytes bytes
    int shortEchoBytes = 12;
    int shortEchoReadyDelayMs = 5300; //   and its next "R" comes only after the loader's 5 s echo wait
    bool wrongEraseReply = false; // "$*#ERR" instead of "$*#EOK", then "R"
    bool noEraseReply = false; // the erase never finishes: no reply, no "R", silent from then on
    int restartOnEraseCount = 0; // the first N erase commands restart the target instead: it drops what
                                 //   it heard and syncs again until acknowledged anew
    int strayBytesBeforeEraseReply = 0; // bytes containing no '$' sent before the erase reply
    int stopAfterFrames = 0; // after receiving this many frames (0 = never), never send anything again
    long corruptReadBackOffset = -1; // image byte at this offset is xored with 0x11 in the read-back stream
    long dropReadBackOffset = -1; // image byte at this offset is left out of the read-back stream
    int readBackPreambleBytes = 0; // bytes (none of them 'A') sent between the request and "AABB"
    bool chunked = false; // every output goes out in random pieces of 1-5 bytes, 0-3 ms apart
};

struct SimOptions {
    std::string devicePath; // empty: make a pseudo-terminal pair; otherwise open this device (raw, 38400 8N1)
    // The line is a MemoryLine inside the process instead of a pseudo-terminal or a device; always
    // so where the platform has no pseudo-terminals.
    bool inMemory = false;
    // What such a line is called where a device path would stand (SimTarget::LoaderPath); empty:
    // "an in-memory line".
    std::string lineName;
    // Pace the line at this rate (10 bits per byte), the target's output and what reaches it from the
    // loader alike; 0 = as fast as possible.
    std::uint32_t baud = 0;
    bool waitForPowerUp = false; // stay silent until PowerUp() is called
    int powerUpDelayMs = 0; // otherwise power up this long after Start()
    // Boards that power up one after the other on the line, as on a bench: once a board has been
    // acknowledged, the next one powers up when the line has been quiet (nothing in or out) for
    // boardChangeMs. Each keeps the image the one before stored, as flash does; PowerUp() powers up
    // the next one at any time.
    int boards = 1;
    int boardChangeMs = 300;
    int faultyBoard = 0; // the faults apply to this board only (from 1); 0: to every board
    int syncIntervalMs = 500;
    int eraseDelayMs = 200;
    std::uint32_t seed = 1; // for noise, stray bytes and chunk sizes
    // A USB serial adapter between the target and the line (0 = none): output goes out in packets
    // of up to 62 bytes, when one is full or when the adapter's latency timer (1-255 ms) runs out.
    int adapterLatencyMs = 0;
    // With an adapter: its latency timer is a file under this folder, where a loader whose sysfs
    // root is this folder lowers it (empty = the timer stays at adapterLatencyMs).
    std::string adapterSysfsRoot;
    SimFaults faults;
};

} // namespace sim
