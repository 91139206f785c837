#pragma once
// What became of one board, as the board log records it: one JSON object on one line. The window
// and the command line write the same record, so one log can hold both.

#include "engine/RoundTimes.h"

#include "ProgramVersion.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

// How a board ended. Each has a word that scripts read: the words never change.
enum class BoardOutcome : std::uint8_t {
    Passed, // loaded and verified "All right"; or, checked without a load, "All right"
    Loaded, // loaded, not verified
    Differences, // the verification found differing characters
    HexRefused, // the HEX file would not load as written (or could not be read)
    PortFailed, // the port could not be opened or set up
    NoSync, // no board announced itself within the connect time limit
    AcknowledgementFailed, // the handshake's acknowledgement could not be written
    EraseFailed, // the target answered the erase with a wrong reply
    EraseNoReply, // the target did not answer the erase
    TargetRestarted, // the target synced again instead of erasing
    NoReply, // the target stopped answering during the load or the read-back
    PortGone, // the port went away (cable or adapter unplugged)
    DiskFailed, // the working files could not be written or read
    Cancelled, // the user stopped it
    Interrupted, // Ctrl-C or another signal to end
};

std::string_view OutcomeWord(BoardOutcome outcome);
// The exit status dk4xx-load gives a board that ends so (ExitCode.h).
int OutcomeExitCode(BoardOutcome outcome);

struct BoardRecord {
    std::chrono::system_clock::time_point time; // when the board ended
    std::string host;
    std::string program; // "dk4xx-load", "dk4xx-loader"
    std::string version { kProgramVersion };
    std::string port; // the device opened
    std::string portName; // its /dev/serial/by-id name or its friendly name; empty when it has none
    std::string hexFile; // the HEX file's name
    std::string hexSha256; // of the file as it was read for this board
    int records = 0; // its data records
    BoardOutcome outcome = BoardOutcome::Passed;
    int differences = 0; // differing characters the verification counted
    int exitCode = 0; // the exit status dk4xx-load gives the board (OutcomeExitCode for a window)
    RoundTimes seconds; // of each stage
};

// The record as one line of JSON with its "\n": time (UTC, ISO 8601 with milliseconds), host,
// program, version, port, portName, hexFile, hexSha256, records, outcome, differences, exitCode and
// seconds (powerUp, erase, load, readBack, verify). Strings are escaped for any bytes they hold.
std::string BoardLogLine(const BoardRecord& record);

// "2024-05-17T08:09:10.123Z".
std::string UtcTimeText(std::chrono::system_clock::time_point time);
// The text as a JSON string, quotes included. Bytes that are no UTF-8 become \u00XX.
std::string JsonString(std::string_view text);
