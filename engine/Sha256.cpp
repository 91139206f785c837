/*
 * Computes a SHA-256 digest incrementally. Add copies input into the 64-byte block and calls
 * Compress each time the block fills, folding it into the eight-word state. Finish pushes the
 * padding and the bit length through the same Add path, so the last one or two blocks are
 * compressed there, then writes the state out big-endian. The intended order is construction, any
 * number of Add calls, then one Finish; HexOf does all three for a single buffer.
 */
#include "engine/Sha256.h"

#include <algorithm>
#include <bit>

namespace {

// One constant per round, indexed by the round number in Compress.
constexpr std::array<std::uint32_t, 64> kRoundConstants { 0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b,
    0x59f111f1, 0x923f82a4, 0xab1c5ed5, 0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe,
    0x9bdc06a7, 0xc19bf174, 0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc,
    0x76f988da, 0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85, 0xa2bfe8a1,
    0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070, 0x19a4c116, 0x1e376c08,
    0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3, 0x748f82ee, 0x78a5636f, 0x84c87814,
    0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2 };

// The starting state copied into m_state by the constructor.
constexpr std::array<std::uint32_t, 8> kInitialState { 0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f,
    0x9b05688c, 0x1f83d9ab, 0x5be0cd19 };

std::uint32_t BigEndian(const std::uint8_t* bytes)
{
    // The first byte becomes the most significant: bytes 01 02 03 04 give 0x01020304.
    return (std::uint32_t { bytes[0] } << 24) | (std::uint32_t { bytes[1] } << 16) | (std::uint32_t { bytes[2] } << 8)
        | std::uint32_t { bytes[3] };
}

} // namespace

Sha256::Sha256()
    : m_state(kInitialState)
{
}

void Sha256::Add(std::span<const std::uint8_t> bytes)
{
    // Counted before the copy, so m_length includes bytes still waiting in a partial block.
    m_length += bytes.size();
    while (!bytes.empty()) {
        // Fills the block up to its 64 bytes. Any remainder stays in bytes for the next loop turn.
        const std::size_t take = std::min(bytes.size(), m_block.size() - m_blockUsed);
        std::copy_n(bytes.begin(), take, m_block.begin() + static_cast<std::ptrdiff_t>(m_blockUsed));
        m_blockUsed += take;
        bytes = bytes.subspan(take);
        if (m_blockUsed == m_block.size()) {
            Compress(m_block.data());
            m_blockUsed = 0;
        }
    }
}

void Sha256::Add(std::string_view text)
{
    Add(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

Sha256::Digest Sha256::Finish()
{
    const std::uint64_t bits = m_length * 8;
    // A one bit, zeros up to 56 bytes into a block, then the length in bits, big-endian.
    std::array<std::uint8_t, 72> padding {};
    padding[0] = 0x80;
    // zeros counts the 0x80 byte too. With 10 bytes used, zeros is 46 and 54 padding bytes fill
    // the block exactly. With 60 used, zeros is 60 and 68 bytes fill two blocks. With 56 used, the
    // most, 72 bytes are needed, which sets the array size.
    const std::size_t zeros = (m_blockUsed < 56 ? 56 : 120) - m_blockUsed;
    for (int i = 0; i < 8; ++i)
        padding[zeros + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
    const std::uint64_t length = m_length;
    Add(std::span(padding).first(zeros + 8));
    // Add counted the padding as input; this restores the length of the data alone.
    m_length = length;

    Digest digest {};
    for (std::size_t i = 0; i < m_state.size(); ++i) {
        for (std::size_t b = 0; b < 4; ++b)
            digest[4 * i + b] = static_cast<std::uint8_t>(m_state[i] >> (24 - 8 * b));
    }
    return digest;
}

void Sha256::Compress(const std::uint8_t* block)
{
    std::array<std::uint32_t, 64> w {};
    for (std::size_t t = 0; t < 16; ++t)
        w[t] = BigEndian(block + 4 * t);
    for (std::size_t t = 16; t < 64; ++t) {
        const std::uint32_t s0 = std::rotr(w[t - 15], 7) ^ std::rotr(w[t - 15], 18) ^ (w[t - 15] >> 3);
        const std::uint32_t s1 = std::rotr(w[t - 2], 17) ^ std::rotr(w[t - 2], 19) ^ (w[t - 2] >> 10);
        w[t] = w[t - 16] + s0 + w[t - 7] + s1;
    }
    // Works on copies; the state changes only after all 64 rounds.
    auto [a, b, c, d, e, f, g, h] = m_state;
    for (std::size_t t = 0; t < 64; ++t) {
        const std::uint32_t s1 = std::rotr(e, 6) ^ std::rotr(e, 11) ^ std::rotr(e, 25);
        const std::uint32_t choose = (e & f) ^ (~e & g);
        const std::uint32_t t1 = h + s1 + choose + kRoundConstants[t] + w[t];
        const std::uint32_t s0 = std::rotr(a, 2) ^ std::rotr(a, 13) ^ std::rotr(a, 22);
        const std::uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
        const std::uint32_t t2 = s0 + majority;
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    // Each working value is added back into the state word it started from.
    const std::array<std::uint32_t, 8> added { a, b, c, d, e, f, g, h };
    for (std::size_t i = 0; i < m_state.size(); ++i)
        m_state[i] += added[i];
}

std::string Sha256::Hex(const Digest& digest)
{
    static constexpr std::string_view kDigits = "0123456789abcdef";
    std::string text;
    text.reserve(64);
    for (const std::uint8_t byte : digest) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0x0F];
    }
    return text;
}

std::string Sha256::HexOf(std::span<const std::uint8_t> bytes)
{
    Sha256 hash;
    hash.Add(bytes);
    return Hex(hash.Finish());
}
