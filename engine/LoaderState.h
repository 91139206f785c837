#pragma once
#include "engine/EngineFault.h"
#include "engine/File.h"
#include "serial/ComPort.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>

// Called by every wait on the target, at least every 100 ms or so. Return false to stop waiting:
// the operation then ends with kLinkCancelled and sets none of the flags that success sets.
using WaitHook = std::function<bool()>;

// A frame that was being sent when a wait was cut short, so the next loading step sends it again
// instead of reading on in the HEX file.
enum class PendingSend : std::uint8_t { None, Record, EndOfLoad };

// Everything the loader knows between two user actions or two engine steps. The front end owns
// one and passes it by reference; nothing in the core keeps state of its own.
struct LoaderState {
    // Phase and progress.
    std::uint8_t phase = 1; // 1 loading, 2 reading back, 3 verifying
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
    std::uint8_t completionShown = 0;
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
    std::array<std::uint8_t, 24> txFrame {};
    std::array<std::uint8_t, 24> echoBuffer {};
    std::array<std::uint8_t, 100> scanRing {};
    std::array<std::uint8_t, 200> readRing {};
    // The last four read-back bytes consumed, oldest first; kept across receives so that a marker
    // split over two of them is still found.
    std::array<std::uint8_t, 4> markerWindow {};

    // Objects.
    CComPort port;
    File hexFile;
    File expectedFile;
    File readbackFile;
    std::string expectedFileName = "writehex1.tmp";
    std::string readbackFileName = "readhex1.tmp";
    std::string portName;

    // Front-end hooks and what the engine tells them.
    WaitHook waitHook;
    // Why the engine's last step stopped short: kLinkCancelled or kLinkPortLost, 0 when it did not.
    std::uint8_t linkFault = 0;
    PendingSend pendingSend = PendingSend::None;
    EngineFault engineFault = EngineFault::None;
};

// Results of InitLoader.
inline constexpr std::uint8_t kInitOk = 0;
inline constexpr std::uint8_t kInitCreateFailed = 1;
inline constexpr std::uint8_t kInitOpenFailed = 2;
inline constexpr std::uint8_t kInitSetupFailed = 3;

// Resets the scanner and load fields, then creates, opens and sets up COM1 at 38400 8N1.
std::uint8_t InitLoader(LoaderState& state);
// The same on the port a port text names ("COMn" or a device path).
std::uint8_t InitLoader(LoaderState& state, const std::string& portText);
