/*
 * Turns a port's system record into text and numbers: a display name, a USB vendor and product
 * pair, a verdict on the adapter's latency timer, and a COM number. Identifiers are uppercased
 * before they are searched, so "vid_" and "VID_" both match. DescribeComPort takes the USB ids
 * from hardwareId first, while IsFtdi takes them from instanceId first.
 */
#include "serial/ComPortDescription.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>

namespace {

std::string Upper(std::string_view text)
{
    // The lambda takes unsigned char so that bytes above 127 do not reach std::toupper as negative
    // values.
    std::string upper(text);
    std::transform(upper.begin(), upper.end(), upper.begin(),
        [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return upper;
}

// The four hex digits after key ("VID_"), or nothing.
std::optional<unsigned> HexAfter(const std::string& id, std::string_view key)
{
    const std::size_t at = id.find(key);
    // Four characters must follow the key, so "VID_04" fails here rather than reading past the
    // end.
    if (at == std::string::npos || id.size() < at + key.size() + 4)
        return std::nullopt;
    const char* first = id.data() + at + key.size();
    unsigned value = 0;
    // All four characters must be hex digits: "VID_04G3" stops at G and is rejected.
    const auto [end, error] = std::from_chars(first, first + 4, value, 16);
    if (error != std::errc() || end != first + 4)
        return std::nullopt;
    return value;
}

bool IsFtdi(const ComPortDevice& device)
{
    const auto ids = UsbIds(device.instanceId).has_value() ? UsbIds(device.instanceId) : UsbIds(device.hardwareId);
    return Upper(device.instanceId).starts_with("FTDIBUS\\") || Upper(device.hardwareId).starts_with("FTDIBUS\\")
        || (ids && ids->first == 0x0403);
}

} // namespace

std::optional<std::pair<unsigned, unsigned>> UsbIds(std::string_view id)
{
    const std::string upper = Upper(id);
    const auto vendor = HexAfter(upper, "VID_");
    const auto product = HexAfter(upper, "PID_");
    if (!vendor || !product)
        return std::nullopt;
    return std::make_pair(*vendor, *product);
}

std::string DescribeComPort(const ComPortDevice& device)
{
    std::string name = device.friendlyName;
    const std::string suffix = " (" + device.portName + ")";
    // Case-insensitive: "USB Serial Port (COM3)" with portName "COM3" becomes "USB Serial Port".
    if (!device.portName.empty() && Upper(name).ends_with(Upper(suffix)))
        name.erase(name.size() - suffix.size());
    // Windows' own ports name their maker "(Standard port types)", which says nothing.
    if (!device.manufacturer.empty() && device.manufacturer.front() != '('
        && Upper(name).find(Upper(device.manufacturer)) == std::string::npos)
        name = device.manufacturer + (name.empty() ? "" : " " + name);
    if (name.empty())
        name = "serial port";
    const auto ids = UsbIds(device.hardwareId).has_value() ? UsbIds(device.hardwareId) : UsbIds(device.instanceId);
    if (!ids)
        return name;
    char usb[32];
    // Ids 0x0403 and 0x6001 append " (USB 0403:6001)"; four hex digits each keep the text well
    // inside 32 bytes.
    std::snprintf(usb, sizeof usb, " (USB %04x:%04x)", ids->first, ids->second);
    return name + usb;
}

LatencyResult AdapterLatencyOf(const ComPortDevice& device)
{
    // A timer of 1 ms or less, 0 included, counts as Lowered; anything above 1 counts as
    // SetByUser.
    if (!IsFtdi(device) || !device.latencyTimerMs)
        return LatencyResult::NotAnAdapter;
    return *device.latencyTimerMs > 1 ? LatencyResult::SetByUser : LatencyResult::Lowered;
}

int ComPortNumber(std::string_view name)
{
    // "com12" gives 12, while "COM", "COM0" and "COM3x" give 0.
    if (name.size() < 4 || Upper(name.substr(0, 3)) != "COM")
        return 0;
    int number = 0;
    const auto [end, error] = std::from_chars(name.data() + 3, name.data() + name.size(), number);
    if (error != std::errc() || end != name.data() + name.size() || number < 1)
        return 0;
    return number;
}
