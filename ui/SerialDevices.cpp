/*
 * Lists serial device paths under a device root: ttyUSB entries sorted by number, then ttyACM
 * entries sorted the same way, then the by-id entries sorted by path. A directory that cannot be
 * opened adds nothing.
 */
#include "ui/SerialDevices.h"

#include <algorithm>
#include <charconv>
#include <string_view>
#include <system_error>

namespace {

namespace fs = std::filesystem;

// The number after the prefix of a name such as ttyUSB12; -1 when the rest is not a number.
int DeviceNumber(std::string_view name, std::string_view prefix)
{
    // The name must be longer than the prefix, so "ttyUSB" alone gives -1.
    if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix)
        return -1;
    const std::string_view digits = name.substr(prefix.size());
    int number = -1;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    // Every character after the prefix must be consumed: "ttyUSB1a" stops at "a" and gives -1.
    if (error != std::errc() || end != digits.data() + digits.size())
        return -1;
    return number;
}

std::vector<std::string> NumberedDevices(const fs::path& devRoot, std::string_view prefix)
{
    std::vector<std::pair<int, std::string>> found;
    std::error_code error;
    // With the error_code overload, a missing directory yields no entries instead of throwing.
    for (const auto& entry : fs::directory_iterator(devRoot, error)) {
        const std::string name = entry.path().filename().string();
        const int number = DeviceNumber(name, prefix);
        if (number >= 0)
            found.emplace_back(number, entry.path().string());
    }
    // Pairs sort by number first, so ttyUSB2 comes before ttyUSB10, which a plain name sort would
    // put first.
    std::sort(found.begin(), found.end());
    std::vector<std::string> paths;
    for (auto& [number, path] : found)
        paths.push_back(std::move(path));
    return paths;
}

std::vector<std::string> NamesById(const fs::path& devRoot)
{
    std::vector<std::string> paths;
    std::error_code error;
    // By-id entries are taken as found, with no prefix check.
    for (const auto& entry : fs::directory_iterator(devRoot / "serial" / "by-id", error))
        paths.push_back(entry.path().string());
    std::sort(paths.begin(), paths.end());
    return paths;
}

} // namespace

std::vector<std::string> SerialDevicesPresent(const std::filesystem::path& devRoot)
{
    std::vector<std::string> devices = NumberedDevices(devRoot, "ttyUSB");
    const std::vector<std::string> acm = NumberedDevices(devRoot, "ttyACM");
    devices.insert(devices.end(), acm.begin(), acm.end());
    const std::vector<std::string> byId = NamesById(devRoot);
    devices.insert(devices.end(), byId.begin(), byId.end());
    return devices;
}
