/*
 * Turns port text from a user into a device path. Text that starts with a slash is used as given,
 * and "COMn" becomes the path of port n. Anything else on the command line is looked up as a
 * stable name. The reset dialog's text is read by position instead, and PortNameOfDevice reduces a
 * \\.\COMn path to the bare port name.
 */
#include "serial/PortText.h"

#include "serial/PortTextPlatform.h"

#include <cctype>
#include <charconv>

namespace {

// 0 when the text is no "COMn".
int ComNumber(std::string_view text)
{
    // The text needs "COM" in any case plus at least one digit: "com3" gives 3, while "COM",
    // "COM0" and "COM3x" give 0.
    if (text.size() < 4)
        return 0;
    for (std::size_t i = 0; i < 3; ++i) {
        if (std::toupper(static_cast<unsigned char>(text[i])) != "COM"[i])
            return 0;
    }
    const std::string_view digits = text.substr(3);
    int number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (error != std::errc() || end != digits.data() + digits.size() || number < 1)
        return 0;
    return number;
}

int DigitValue(char ch)
{
    return (ch >= '0' && ch <= '9') ? ch - '0' : 0;
}

} // namespace

bool IsDevicePathText(std::string_view text)
{
    return !text.empty() && text.front() == '/';
}

std::string PortPathFromCommandLine(std::string_view text, const std::string& devRoot)
{
    if (IsDevicePathText(text))
        return DevicePathAsGiven(text);
    if (const int number = ComNumber(text); number > 0)
        return ComPortPath(number);
    return StableNamePath(text, devRoot);
}

std::string PortPathFromResetComText(std::string_view boxText)
{
    if (IsDevicePathText(boxText))
        return DevicePathAsGiven(boxText);
    // Text of any other length, "COM" alone included, falls back to port 1. The first three
    // characters are not checked and a non-digit counts as 0, so "COM1x" gives 10.
    int number = 1;
    if (boxText.size() == 4)
        number = DigitValue(boxText[3]);
    else if (boxText.size() == 5)
        number = 10 * DigitValue(boxText[3]) + DigitValue(boxText[4]);
    return ComPortPath(number);
}

std::string PortNameOfDevice(std::string_view devicePath)
{
    constexpr std::string_view kDeviceNamespace = "\\\\.\\";
    if (devicePath.starts_with(kDeviceNamespace) && ComNumber(devicePath.substr(kDeviceNamespace.size())) > 0)
        devicePath.remove_prefix(kDeviceNamespace.size());
    return std::string(devicePath);
}
