#pragma once
// What the form remembers across restarts, in the platform's settings: the Qt settings on Linux, the
// user's registry on Windows, under "Local AppWizard-Generated Applications" and the application's
// title, in the section kSection. Values are text; the form reads them back and checks them itself.

#include <optional>
#include <string>
#include <string_view>

namespace settingkeys {
inline constexpr std::string_view kSection = "Settings";
inline constexpr std::string_view kPort = "Port"; // the last port opened at the user's word
inline constexpr std::string_view kHexFile = "HexFile"; // the last HEX file chosen
inline constexpr std::string_view kReplyTimeout = "ReplyTimeout"; // seconds
inline constexpr std::string_view kNextBoard = "NextBoard"; // "1" or "0"
inline constexpr std::string_view kLogShown = "LogShown"; // "1" or "0"
} // namespace settingkeys

class FormSettings {
public:
    virtual ~FormSettings() = default;
    // The value under the key in kSection; nothing when it was never written.
    virtual std::optional<std::string> Read(std::string_view key) const = 0;
    virtual void Write(std::string_view key, const std::string& value) = 0;
};
