#pragma once
// The record number travels as an IEEE-754 single, little-endian.

#include <cstdint>
#include <optional>
#include <span>

namespace sim {

// The record number if it is a positive whole number that fits 32 bits; nothing otherwise,
// since such a frame cannot be stored under any record.
std::optional<std::uint32_t> DecodeRecordNumber(std::span<const std::uint8_t, 4> littleEndian);

} // namespace sim
