#pragma once
// Cuts the HEX file into 16-byte records one character per call. It does not parse the record
// structure: every ':' after the first completes the line before it, and the 32 characters at
// line positions 8 to 39 are decoded as the record's data. Files are checked before they reach
// it (HexFileCheck.h), so what it cuts out is exactly the data records as written.

#include "engine/LoaderState.h"

#include <cstdint>
#include <span>

enum class ScanResult : std::uint8_t {
    NoRecord, // a character was consumed, nothing completed
    RecordReady, // recordData and progressDone hold the record just completed
    EndOfFile, // the file has no further character
    ReadFailed, // the file layer failed; never taken for a character
};

// Reads one byte of hexFile: 0 with the byte, -1 at the end of the file (ch is then '$'),
// -2 when the file layer failed.
std::int8_t ReadHexChar(LoaderState& state, char& ch);
// 0 to 15 for a hex digit of either case, 0 for anything else.
std::uint8_t HexDigitValue(char ch);
// 32 digits, high nibble first, into 16 bytes.
void DecodeHexPairs(std::span<const char, 32> digits, std::span<std::uint8_t, 16> bytes);
// Consumes exactly one character of hexFile (or finds its end).
ScanResult ScanHexChar(LoaderState& state);
