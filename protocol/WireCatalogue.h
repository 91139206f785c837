#pragma once
// Everything that passes over the line between the PC and a DK4xx target, in one place.
// Command words and replies are ASCII with no terminator; the only number on the wire is
// the record number of the record frame (IEEE-754 single, little-endian).

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace wire {

// A word of the catalogue as the bytes that go on the line.
inline std::span<const std::uint8_t> AsBytes(std::string_view word)
{
    return { reinterpret_cast<const std::uint8_t*>(word.data()), word.size() };
}

// Target to PC after power-up, repeated until acknowledged.
inline constexpr std::string_view kSync = "BU57$X*HHJ";
// PC to target: the answer to the sync.
inline constexpr std::string_view kAcknowledgement = "73#Q%Kva73";
// Target to PC: it takes the next command or frame.
inline constexpr std::uint8_t kReadyByte = 'R';

inline constexpr std::string_view kEraseCommand = "XERA";
inline constexpr std::string_view kEraseReply = "$*#EOK";
inline constexpr std::string_view kRecordWord = "ZDAT";
inline constexpr std::string_view kEndOfLoadWord = "XOKO";
inline constexpr std::string_view kReadRequest = "XRDH";
inline constexpr std::string_view kReadBackStart = "AABB";
inline constexpr std::string_view kReadBackEnd = "CCDD";

// Every command word is four bytes long.
inline constexpr std::size_t kWordLength = 4;

// Record frame: word (0..3), record number (4..7), 16 data bytes (8..23).
inline constexpr std::size_t kFrameLength = 24;
inline constexpr std::size_t kRecordNumberOffset = 4;
inline constexpr std::size_t kRecordDataOffset = 8;
inline constexpr std::size_t kRecordDataLength = 16;
// The target echoes the whole frame; the loader compares the word, the record number and
// the first eight data bytes.
inline constexpr std::size_t kEchoComparedLength = 16;

// A reply pattern's head is compared before its tail.
inline constexpr std::size_t kReplyHeadLength = 3;

// Timing of the link, in milliseconds.
inline constexpr int kReadyPollMs = 100; // one-byte read of the ready poll and the scanners
inline constexpr int kFrameEchoMs = 5000; // echo of a record frame
inline constexpr int kVerifiedEchoMs = 10000; // echo of the end-of-load word
inline constexpr int kReadBackReceiveMs = 100; // one receive of the read-back stream
inline constexpr std::size_t kReadBackReceiveBytes = 100;

// The erase reply is awaited for this many one-byte reads (not 65536)...
inline constexpr std::uint32_t kEraseReplyReadLimit = 0xFFFF;
// ...and for no longer than those reads last on a silent line, 6553.5 s: bytes that are not the
// reply (a target that talks on without answering) no longer stretch the wait, and a target that
// answers keeps the whole time the reads have always given it. A front end with a reply time limit
// of its own sets a shorter one.
inline constexpr std::chrono::milliseconds kEraseReplyTimeLimit { std::int64_t { kEraseReplyReadLimit } * kReadyPollMs };

// Line settings the target expects: 38400 baud, 8 data bits, no parity, one stop bit.
inline constexpr std::uint32_t kBaudRate = 38400;
inline constexpr std::uint8_t kParityNone = 0;
inline constexpr std::uint8_t kOneStopBit = 0;

} // namespace wire
