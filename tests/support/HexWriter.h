#pragma once
// Intel HEX text for tests: data records of 16 bytes and an end-of-file record.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

inline std::string HexByte(unsigned value, bool lowerCase = false)
{
    char text[3];
    std::snprintf(text, sizeof text, lowerCase ? "%02x" : "%02X", value & 0xFFu);
    return text;
}

// One record line (no line end) with a correct checksum.
inline std::string HexRecord(
    std::uint8_t type, std::uint16_t address, const std::vector<std::uint8_t>& data, bool lowerCase = false)
{
    std::vector<std::uint8_t> bytes { static_cast<std::uint8_t>(data.size()), static_cast<std::uint8_t>(address >> 8),
        static_cast<std::uint8_t>(address & 0xFF), type };
    bytes.insert(bytes.end(), data.begin(), data.end());
    unsigned sum = 0;
    std::string line = ":";
    for (const std::uint8_t byte : bytes) {
        sum += byte;
        line += HexByte(byte, lowerCase);
    }
    return line + HexByte(0x100u - (sum & 0xFFu), lowerCase);
}

// Data bytes that differ from record to record and cover all byte values.
inline std::vector<std::uint8_t> TestImage(std::size_t records)
{
    std::vector<std::uint8_t> image(records * 16);
    std::uint32_t value = 0x2468ACE1u;
    for (auto& byte : image) {
        value = value * 1103515245u + 12345u;
        byte = static_cast<std::uint8_t>(value >> 16);
    }
    return image;
}

inline std::string HexFileText(const std::vector<std::uint8_t>& image, const char* lineEnd = "\r\n")
{
    std::string text;
    for (std::size_t offset = 0; offset < image.size(); offset += 16) {
        const std::vector<std::uint8_t> data(image.begin() + static_cast<std::ptrdiff_t>(offset),
            image.begin() + static_cast<std::ptrdiff_t>(offset + 16));
        text += HexRecord(0x00, static_cast<std::uint16_t>(offset), data) + lineEnd;
    }
    return text + ":00000001FF" + lineEnd;
}
