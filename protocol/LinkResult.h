#pragma once
#include <cstdint>

// Result codes of the protocol operations. 0 and 1 keep their meaning per operation (see
// TargetLink.h); the others end a wait on the target early and are the same everywhere.
inline constexpr std::uint8_t kLinkOk = 0;
inline constexpr std::uint8_t kLinkNo = 1;
// The front end's wait hook said stop (the user cancelled, or the front end's own time limit).
inline constexpr std::uint8_t kLinkCancelled = 2;
// The port went away while waiting.
inline constexpr std::uint8_t kLinkPortLost = 3;
// The erase reply did not come within its read limit.
inline constexpr std::uint8_t kLinkNoReply = 4;

inline bool IsLinkAbort(std::uint8_t result)
{
    return result == kLinkCancelled || result == kLinkPortLost;
}
