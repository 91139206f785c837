#include "cli/WaitSeconds.h"

#include <charconv>
#include <cmath>

std::string CheckWaitSeconds(const std::string& text)
{
    double seconds = 0;
    const char* const end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, seconds);
    // from_chars also reads "nan" and "inf"; neither is a time limit.
    if (error != std::errc() || stop != end || !std::isfinite(seconds) || seconds <= 0 || seconds > kLongestWaitS)
        return "takes a number of seconds above 0 and at most 86400 (a day), not '" + text + "'";
    return {};
}
