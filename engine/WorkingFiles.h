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
// The name to try when an earlier one is taken: "_<suffix>" before ".TMP", so
// writehex_T140309D030526.TMP becomes writehex_T140309D030526_1.TMP for suffix 1.
std::string SuffixedWorkingFileName(const std::string& name, int suffix);
// Suffixes tried after the plain name, 1 up to this.
inline constexpr int kLastWorkingFileSuffix = 99;

// How many data bytes an image of that many characters holds (16 per line of 33).
std::int32_t ImageDataBytes(std::int32_t imageLength);

// Two characters of hex text for one byte: lower case, a blank in place of a leading zero.
void FormatImageByte(std::uint8_t byte, char text[2]);

// Closes and deletes the working files of an earlier attempt, then creates both anew in the
// state's working folder (the current directory when none is set), each under a name that nothing else carries yet (the plain name, else the
// first free suffix): another loader's files in the same folder, or a link planted there, are
// never opened. 0 when both are open, 1 otherwise (nothing of the attempt is left on disk then).
std::uint8_t OpenWorkingFiles(LoaderState& state);
// The pre-pass: scans the whole HEX file, writes a line of the expected image per record and
// counts the records. Returns the count, also left in progressTotal. A failed read sets
// engineFault HexReadFailed; a failed write, or an image that cannot be written out at the end,
// ImageWriteFailed.
float BuildExpectedImage(LoaderState& state);
// Writes out both images and goes back to their first characters, for the verify reads. False,
// with engineFault ImageWriteFailed, when either could not be written out or rewound: the
// images on disk are then not what was loaded and read back.
[[nodiscard]] bool RewindWorkingFiles(LoaderState& state);
// Deletes both working files, where they were created, and closes them. Deletes only the files
// that OpenWorkingFiles created. Removed when nothing of ours is left on disk and everything
// closed cleanly; otherwise the worse of what went wrong with the two (File::Remove).
[[nodiscard]] File::RemoveResult RemoveWorkingFiles(LoaderState& state);
