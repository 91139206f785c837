#pragma once
// SHA-256 (FIPS 180-4) of bytes, for naming exactly which HEX file a board was loaded from.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

class Sha256 {
public:
    using Digest = std::array<std::uint8_t, 32>;

    Sha256();
    void Add(std::span<const std::uint8_t> bytes);
    void Add(std::string_view text);
    // The digest of everything added; the object is spent afterwards.
    Digest Finish();

    // The digest as 64 lowercase hex digits.
    static std::string Hex(const Digest& digest);
    static std::string HexOf(std::span<const std::uint8_t> bytes);

private:
    void Compress(const std::uint8_t* block);

    std::array<std::uint32_t, 8> m_state;
    std::array<std::uint8_t, 64> m_block {};
    std::size_t m_blockUsed = 0;
    std::uint64_t m_length = 0; // bytes added
};
