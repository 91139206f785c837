#pragma once
// The loader's own texts, each defined once. Front ends and tests use these names, never copies
// of the words. Their spelling, blanks and punctuation are the system's and stay exactly so.

#include "engine/Phase.h"

#include <string_view>

namespace texts {

// Activity words.
inline constexpr std::string_view kLoading = "Loading";
inline constexpr std::string_view kReading = "Reading";
inline constexpr std::string_view kVerifying = "Verifying";

// Read-back and verify status.
inline constexpr std::string_view kReadingNow = "Reading now";
inline constexpr std::string_view kVerifyingNow = "Verifying now";
inline constexpr std::string_view kAllRight = "All right";
inline constexpr std::string_view kErrorsSuffix = "errors"; // "<n>errors", no blank between
inline constexpr std::string_view kNoImageToVerify = "No image to verify";

// Form fields.
inline constexpr std::string_view kNotConnected = "Not connected";
inline constexpr std::string_view kConnected = "Connected";
inline constexpr std::string_view kNotOpened = "Not opened";
inline constexpr std::string_view kPercentSign = "%";
inline constexpr std::string_view kFirstPort = "COM1";
inline constexpr std::string_view kNoPortText = " "; // the port box after a failed Re-Set COM

// Initial update.
inline constexpr std::string_view kCannotOpenCom = "can not open COM";
inline constexpr std::string_view kCannotSetUpCom = "can not set up COM";

// Connect Target.
inline constexpr std::string_view kPortNotSetUp = "Serial Port is not set up yet";
inline constexpr std::string_view kAlreadyConnected = "Target has already been connected";
inline constexpr std::string_view kAcknowledgementFails = "Sending acknowledgement fails. Please restart PC";
inline constexpr std::string_view kTargetConnected = "Target is connected";

// Start Loading.
inline constexpr std::string_view kNotConnectedYet = "Target has not been already connected yet";
inline constexpr std::string_view kHexNotOpened = "HEX file has not been already opened yet";
inline constexpr std::string_view kLoadingDone = "Loading Hex file is done";
inline constexpr std::string_view kTmpFileFails = "TMP file can not be opened.Is harddriver write-protected?";
inline constexpr std::string_view kEraseFails = "Erasing target fails, try again "; // trailing blank
inline constexpr std::string_view kLoadingCompleted = "Loading is completed";
// The target sent its sync again instead of the erase reply: it has to be connected anew.
inline constexpr std::string_view kTargetRestarted = "the target restarted: power it up again after Connect Target";

// Verify.
inline constexpr std::string_view kLoadNotCompleted = "Loading has not been completed yet";

// Re-Set COM.
inline constexpr std::string_view kSelectPort = "Please select a port number";
inline constexpr std::string_view kCannotOpenComPort = "Cannot open COM port!";
inline constexpr std::string_view kCannotSetUpComPort = "Cannot setup COM port!";

// The activity word of a phase.
constexpr std::string_view ActivityWord(Phase phase)
{
    switch (phase) {
    case Phase::Loading: return kLoading;
    case Phase::ReadingBack: return kReading;
    case Phase::Verifying: return kVerifying;
    }
    return {};
}

} // namespace texts
