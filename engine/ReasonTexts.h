#pragma once
// Why an action on the target failed, in the words every front end uses: the command line on a
// line of its own, the windows on the second line of their box.

#include <cstdio>
#include <string>
#include <string_view>

namespace reasons {

inline constexpr std::string_view kEraseWrongReply = "the target answered the erase command with a wrong reply";

// "the target did not answer the erase command within 10 s": the erase's time limit ran out.
inline std::string EraseUnanswered(double seconds)
{
    char text[96];
    std::snprintf(text, sizeof text, "the target did not answer the erase command within %g s", seconds);
    return text;
}

// "the target stayed silent for 10 s": the reply time limit ran out.
inline std::string Silence(double seconds)
{
    char text[64];
    std::snprintf(text, sizeof text, "the target stayed silent for %g s", seconds);
    return text;
}

} // namespace reasons
