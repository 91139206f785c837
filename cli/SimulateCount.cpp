/*
 * Reads the value of --simulate as a count of simulated targets from 1 to kMostSimulated, an empty
 * value as one target, and any other value as the HEX file's name, provided no file was given yet.
 */
#include "cli/SimulateCount.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace {

bool AllDigits(const std::string& text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

} // namespace

std::string ResolveSimulate(const std::string& value, LoadOptions& options)
{
    if (value.empty()) {
        options.simulated = 1;
        return {};
    }
    // A value with any non-digit, such as "fw.hex", names the file and starts one target.
    if (!AllDigits(value)) {
        if (!options.hexPath.empty())
            return "--simulate takes a number of targets, not '" + value + "'";
        options.hexPath = value;
        options.simulated = 1;
        return {};
    }
    int count = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), count);
    // "0" and "65" fail the range check, and digits too many for an int fail with an out-of-range
    // error.
    if (error != std::errc() || end != value.data() + value.size() || count < 1 || count > kMostSimulated)
        return "--simulate takes a number of targets from 1 to " + std::to_string(kMostSimulated) + ", not '" + value
            + "'";
    options.simulated = count;
    return {};
}
