/*
 * Assembles the four little-endian bytes into a float's bit pattern, then accepts that float only
 * if it is a finite whole number from 1 up to, but not including, 2^32.
 */
#include "sim/RecordNumber.h"

#include <bit>
#include <cmath>

namespace sim {

std::optional<std::uint32_t> DecodeRecordNumber(std::span<const std::uint8_t, 4> littleEndian)
{
    const std::uint32_t bits = static_cast<std::uint32_t>(littleEndian[0])
        | static_cast<std::uint32_t>(littleEndian[1]) << 8 | static_cast<std::uint32_t>(littleEndian[2]) << 16
        | static_cast<std::uint32_t>(littleEndian[3]) << 24;
    const float number = std::bit_cast<float>(bits);
    // 2^32 is the first float past the 32-bit range.
    if (!std::isfinite(number) || number < 1.0f || number >= 4294967296.0f)
        return std::nullopt;
    // Rejects fractions: 2.5 truncates to 2, which differs from 2.5, so it is refused.
    if (std::trunc(number) != number)
        return std::nullopt;
    return static_cast<std::uint32_t>(number);
}

} // namespace sim
