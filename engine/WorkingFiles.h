#pragma once
// The two working files: the expected image (what is sent) and the read-back image (what the
// target returns), both hex text of 16 bytes a line, "%2x" per byte and "\n" after every 16th.

#include "engine/LoaderState.h"

#include <ctime>
#include <string>
#include <string_view>

inline constexpr std::string_view kExpectedPrefix = "writehex_";
inline constexpr std::string_view kReadbackPrefix = "readhex_";

// prefix, 'T', hhmmss, 'D', mmddyy, ".TMP", from the given local time.
std::string WorkingFileName(std::string_view prefix, const std::tm& localTime);
// The same from the clock, read anew for every name.
std::string WorkingFileName(std::string_view prefix);

// How many data bytes an image of that many characters holds (16 per line of 33).
std::int32_t ImageDataBytes(std::int32_t imageLength);

// Two characters of hex text for one byte: lower case, a blank in place of a leading zero.
void FormatImageByte(std::uint8_t byte, char text[2]);

// Closes and deletes the working files of an earlier attempt, then creates both anew in the
// current directory. 0 when both are open, 1 otherwise.
std::uint8_t OpenWorkingFiles(LoaderState& state);
// The pre-pass: scans the whole HEX file, writes a line of the expected image per record and
// counts the records. Returns the count, also left in progressTotal. A failed read or write
// sets engineFault.
float BuildExpectedImage(LoaderState& state);
// Closes both working files and deletes them from the disk.
void RemoveWorkingFiles(LoaderState& state);
