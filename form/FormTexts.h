#pragma once
// The form's own texts for what only the window says: what an action waits for, and the ends of
// actions that the loader's message catalogue has no word for. Defined once, used by name.

#include <string_view>

namespace formtexts {

// What a running action waits for, beside the Cancel button, and for how long.
inline constexpr std::string_view kPowerUpNow = "Power up the target now";
inline constexpr std::string_view kErasingTarget = "Erasing the target";
inline constexpr std::string_view kWaitingForReply = "Waiting for the target's reply";
inline constexpr std::string_view kCancel = "Cancel";

// Closing the window while the target is being erased or loaded.
inline constexpr std::string_view kCloseDuringLoad
    = "A load is in progress. The target will be left without its firmware. Stop and close?";

// Ends of actions.
inline constexpr std::string_view kPortGone
    = "The serial port has gone away. Is the cable or the USB adapter unplugged?";
inline constexpr std::string_view kLoadCancelled = "Loading has been cancelled";
inline constexpr std::string_view kVerifyCancelled = "Verifying has been cancelled";
inline constexpr std::string_view kHexReadFails = "The HEX file can not be read";
inline constexpr std::string_view kImageFails = "A TMP file can not be written or read";
inline constexpr std::string_view kStoppedAnswering = "The target stopped answering";
inline constexpr std::string_view kEraseStopped = "the erase was stopped before the target answered";

// Why a port could not be opened, after the port tried.
inline constexpr std::string_view kPortHeld = "held by another program";
inline constexpr std::string_view kPortMissing = "no such device";
inline constexpr std::string_view kPortNotPermitted
    = "not permitted: the user may not open it (add the user to the group that owns it, usually dialout)";
inline constexpr std::string_view kPortNotSerial = "not a serial device";
inline constexpr std::string_view kPortNamesNone = "names no port";

// The bench, below the form.
inline constexpr std::string_view kLoadAndVerify = "Load and Verify";
inline constexpr std::string_view kNextBoard = "Next board automatically";
inline constexpr std::string_view kReplyTimeLimit = "Reply time limit (s)";
inline constexpr std::string_view kPassed = "Passed";
inline constexpr std::string_view kFailed = "Failed: ";
inline constexpr std::string_view kPassedCount = "Passed: ";
inline constexpr std::string_view kFailedCount = "Failed: ";
inline constexpr std::string_view kCountSeparator = "   ";
inline constexpr std::string_view kResetCounts = "Reset";
inline constexpr std::string_view kShowLog = "Board log";
inline constexpr std::string_view kOpenLogFolder = "Open Log Folder";
inline constexpr std::string_view kLogNotWritten = "cannot write to the board log ";

// The open-file dialog of Browse.
inline constexpr std::string_view kHexFileTitle = "Select the Hex file";
inline constexpr std::string_view kHexFilterName = "Hex Files (*.Hex)";
inline constexpr std::string_view kHexPattern = "*.hex";

} // namespace formtexts
