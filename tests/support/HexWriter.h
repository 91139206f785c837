#pragma once
// Intel HEX text for tests: data records of 16 bytes and an end-of-file record.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

inline std::string HexRecord(std::uint8_t type, std::uint16_t address, const std::vector<std::uint8_t>& data)
{
    std::vector<std::uint8_t> bytes { static_cast<std::uint8_t>(data.size()), static_cast<std::uint8_t>(address >> 8),
        static_cast<std::uint8_t>(address & 0xFF), type };
    bytes.insert(bytes.end(), data.begin(), data.end());
    unsigned sum = 0;
    for (const auto byte : bytes)
        sum += byte;
    bytes.push_back(static_cast<std::uint8_t>((0x100 - (sum & 0xFF)) & 0xFF));
    std::string line = ":";
    for (const auto byte : bytes) {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02X", byte);
        line += digits;
    }
    return line;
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
