#pragma once
#include "engine/EngineFault.h"
#include "engine/File.h"
#include "engine/HexText.h"
#include "engine/Phase.h"
#include "engine/SessionOutcome.h"
#include "protocol/LinkResult.h"
#include "protocol/LinkState.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

class MemoryLine;

// A frame that was being sent when a wait was cut short, so the next loading step sends it again
// instead of reading on in the HEX file.
enum class PendingSend : std::uint8_t { None, Record, EndOfLoad };

// Everything the loader knows between two user actions or two engine steps. The front end owns
// one and passes it by reference; nothing in the core keeps state of its own.
struct LoaderState {
    // Phase and progress.
    Phase phase = Phase::Loading;
    float progressTotal = 1.0f;
    float progressDone = 0.0f;
    std::string activityText;

    // Preconditions and completion flags.
    std::uint8_t portReady = 0;
    std::uint8_t handshakeDone = 0;
    std::uint8_t targetConnected = 0;
    std::uint8_t hexFileChosen = 0;
    std::uint8_t eraseAcked = 0;
    std::uint8_t stepReady = 0;
    std::int32_t loadActive = 0;
    std::uint8_t loadFinished = 0;
    std::uint8_t readRequested = 0;
    std::uint8_t startSeen = 0;
    std::uint8_t endSeen = 0;
    std::uint8_t verifyRewound = 0;
    std::uint8_t verifyDone = 0;

    // Counters.
    std::int32_t lineLength = 0;
    std::int32_t colonCount = 0;
    std::int32_t expectedLength = 0;
    std::int32_t verifyCount = 0;
    std::int32_t mismatchCount = 0;
    std::int32_t readHead = 0;
    std::int32_t readTail = 0;
    std::uint8_t readColumn = 0;

    // Buffers.
    std::array<char, 84> lineBuffer {};
    std::array<char, 32> recordDigits {};
    std::array<std::uint8_t, 16> recordData {};
    std::array<std::uint8_t, 200> readRing {};
    // The last four read-back bytes consumed, oldest first; kept across receives so that a marker
    // split over two of them is still found.
    std::array<std::uint8_t, 4> markerWindow {};
    // The image's data may hold the end marker's bytes. A marker met before the image's length
    // ends the read-back only if no later one comes before the target falls silent; meanwhile what
    // follows it is taken for data.
    std::int32_t readbackBytes = 0; // bytes written to the read-back image, markers included
    std::array<std::uint8_t, 4> lastByteChars {}; // characters written for each of the last four bytes
    std::int32_t pendingDataLength = -1; // readbackDataLength if the last such marker was the end
    // Characters of the read-back image that are image data, the end marker's text left out; -1
    // until the end marker was taken (then the whole image counts).
    std::int32_t readbackDataLength = -1;

    // Objects. The link holds the port, txFrame, echoBuffer and the front end's wait hook.
    LinkState link;
    HexText hexFile; // the chosen HEX file, as it was read and checked
    File expectedFile;
    File readbackFile;
    std::string expectedFileName = "writehex1.tmp";
    std::string readbackFileName = "readhex1.tmp";
    // Where OpenWorkingFiles creates the two files; empty: the process's current directory.
    std::string workingFolder;

    // What the engine tells the front end: why the last step stopped short.
    LinkStop linkFault = LinkStop::None;
    PendingSend pendingSend = PendingSend::None;
    EngineFault engineFault = EngineFault::None;
};

// Resets the scanner and load fields, then opens and sets up COM1 at 38400 8N1; a port that is
// open is closed first. Ok, OpenFailed or SetupFailed.
PortOutcome InitLoader(LoaderState& state);
// The same on the port a port text names ("COMn" or a device path), read as the command line
// reads it (PortPathFromCommandLine).
PortOutcome InitLoader(LoaderState& state, const std::string& portText);
// The same on the loader's end of a line inside the process (a simulated target's), shown as name.
PortOutcome InitLoader(LoaderState& state, std::shared_ptr<MemoryLine> line, const std::string& name);

// The fields each action owns, back to their start values, so that any number of rounds run on
// one state. The port, the HEX file, the working files and the connection flags are left alone.
// The scanner, the load progress and flags, the frame's command word and the engine's faults.
void ResetLoadFields(LoaderState& state);
// Everything of a read-back and a verification.
void ResetVerifyFields(LoaderState& state);
