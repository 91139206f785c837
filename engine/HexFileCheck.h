#pragma once
// Decides whether a HEX file loads as written, before anything is sent. The loader sends each
// record's 16 data bytes under its ordinal in the file, so it takes only files made of data
// records of exactly 16 bytes closed by the end-of-file record; anything else would be loaded as
// something other than what the file says, and is refused with the line and the reason.

#include "engine/File.h"
#include "engine/HexText.h"

#include <cstdint>
#include <span>
#include <string>

struct HexCheckResult {
    bool ok = false;
    int line = 0; // 1-based line of the problem; 0 when it concerns the whole file
    std::string problem; // what is wrong, for the user
    int dataRecords = 0; // data records of an accepted file
};

HexCheckResult CheckHexText(std::span<const std::uint8_t> text);
// Opens the file without waiting (a FIFO or a device is refused, not opened) and checks it. A
// directory, a FIFO, a device, a missing or unreadable file is refused with the reason.
HexCheckResult CheckHexFile(const std::string& path);
// Checks an open file from its start and leaves it at its start again.
HexCheckResult CheckHexFile(File& file);
// Reads the whole file, never waiting on a FIFO or a device. ok with the bytes, or the reason the
// file cannot be had.
HexCheckResult ReadHexFile(const std::string& path, std::vector<std::uint8_t>& bytes);
// Reads the file into text and checks it. When the file cannot be read, text stays empty and the
// result says why.
HexCheckResult ReadAndCheckHexFile(const std::string& path, HexText& text);
// "FILE: line N: problem" or "FILE: problem".
std::string DescribeHexProblem(const std::string& fileName, const HexCheckResult& result);
