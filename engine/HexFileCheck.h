#pragma once
// Decides whether a HEX file loads as written, before anything is sent. The loader sends each
// record's 16 data bytes under its ordinal in the file, so it takes only files made of data
// records of exactly 16 bytes closed by the end-of-file record; anything else would be loaded as
// something other than what the file says, and is refused with the line and the reason.
//
// Toolchains also write records that carry no data: a leading extended linear address of 0000
// (the addresses stay in the first 64 KiB) and start addresses (where the program begins, which
// the target knows by itself). Those are passed over: they are left out of the text the scanner
// sees and reported, never sent.

#include "engine/File.h"
#include "engine/HexText.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// A record without data that the loader passes over.
struct SkippedRecord {
    int line = 0; // 1-based
    std::uint8_t type = 0; // 0x03 start segment address, 0x04 extended linear address, 0x05 start linear address
    std::size_t offset = 0; // where its line begins in the checked text
    std::size_t length = 0; // its line with the line end
};

struct HexCheckResult {
    bool ok = false;
    int line = 0; // 1-based line of the problem; 0 when it concerns the whole file
    std::string problem; // what is wrong, for the user
    int dataRecords = 0; // data records of an accepted file
    std::vector<SkippedRecord> skipped; // records without data of an accepted file, in file order
    std::string fileSha256; // of the whole file as ReadAndCheckHexFile read it; empty otherwise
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
// result says why. An accepted file's text is left holding what LoadableHexText gives.
HexCheckResult ReadAndCheckHexFile(const std::string& path, HexText& text);
// "FILE: line N: problem" or "FILE: problem".
std::string DescribeHexProblem(const std::string& fileName, const HexCheckResult& result);
// The accepted text without the lines of its skipped records: its data records and its end-of-file
// record exactly as written, which the scanner cuts into exactly the data records.
std::vector<std::uint8_t> LoadableHexText(std::span<const std::uint8_t> text, const HexCheckResult& result);
// "FILE: 2 records without data skipped (extended linear address 0000, start linear address)", each
// kind named once; empty when nothing was skipped.
std::string DescribeSkippedRecords(const std::string& fileName, const HexCheckResult& result);
