#pragma once
// The form's own texts for what only the window says: what an action waits for, and the ends of
// actions that the loader's message catalogue has no word for. Defined once, used by name.

#include <string_view>

namespace formtexts {

// What a running action waits for, beside the Cancel button.
inline constexpr std::string_view kPowerUpNow = "Power up the target now";
inline constexpr std::string_view kErasingTarget = "Erasing the target";
inline constexpr std::string_view kCancel = "Cancel";

// Ends of actions.
inline constexpr std::string_view kPortGone
    = "The serial port has gone away. Is the cable or the USB adapter unplugged?";
inline constexpr std::string_view kLoadCancelled = "Loading has been cancelled";
inline constexpr std::string_view kVerifyCancelled = "Verifying has been cancelled";
inline constexpr std::string_view kHexReadFails = "The HEX file can not be read";
inline constexpr std::string_view kImageFails = "A TMP file can not be written or read";

// The open-file dialog of Browse.
inline constexpr std::string_view kHexFileTitle = "Select the Hex file";
inline constexpr std::string_view kHexFilterName = "Hex Files (*.Hex)";
inline constexpr std::string_view kHexPattern = "*.hex";

} // namespace formtexts
