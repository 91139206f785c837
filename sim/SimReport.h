#pragma once
// What the simulated target saw and stored, for tests and for the program's report files.

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace sim {

// Counters move before the bytes they count go out, so a report taken after reading a reply
// already includes it.
struct SimReport {
    int powerUps = 0; // boards powered up, each power-up a board of its own
    int syncsSent = 0;
    int acknowledgements = 0;
    int readyBytesSent = 0;
    int eraseCommands = 0;
    int framesReceived = 0;
    int endOfLoadWords = 0;
    int readRequests = 0;
    std::uint64_t bytesReceived = 0; // every byte read from the line, also those ignored
    int adapterPackets = 0; // packets the simulated USB adapter sent (0 without one)
    int adapterLatencyMs = 0; // its latency timer when it began the last of them
    // Of every frame received, in arrival order; 0 for a number that is no positive whole number.
    std::vector<std::uint32_t> recordNumbers;
    // Stored data by record number; an erase clears it.
    std::map<std::uint32_t, std::array<std::uint8_t, 16>> records;

    // The stored data in ascending record-number order, as the read-back sends it.
    std::vector<std::uint8_t> Image() const;
    std::string ToJson() const;
};

// Both return false when the file cannot be written completely.
bool WriteReportJson(const SimReport& report, const std::string& path);
bool WriteImage(const SimReport& report, const std::string& path);

} // namespace sim
