/*
 * Feeds the loader one HEX character per call from state.hexFile and keeps the current line in
 * state.lineBuffer. ScanHexChar counts colons: the first one only restarts the line, and each
 * later one completes the line before it. DecodeHexPairs turns that line's 32 data digits into
 * state.recordData, and progressDone goes up by one per record. Record types, counts and checksums
 * are not checked here.
 */
#include "engine/HexRecordScanner.h"

#include <algorithm>
#include <cctype>

namespace {

// Line positions of a record's 32 data digits.
constexpr std::size_t kDataDigitsStart = 8;
constexpr std::size_t kDataDigitsLength = 32;

} // namespace

std::int8_t ReadHexChar(LoaderState& state, char& ch)
{
    std::uint8_t byte = 0;
    switch (state.hexFile.ReadByte(byte)) {
    case File::ReadResult::Byte: ch = static_cast<char>(byte); return 0;
    // '$' is placed in ch at the end and on error, so no stale character remains.
    case File::ReadResult::End: ch = '$'; return -1;
    case File::ReadResult::Error: break;
    }
    ch = '$';
    return -2;
}

std::uint8_t HexDigitValue(char ch)
{
    const int upper = std::toupper(static_cast<unsigned char>(ch));
    if (upper >= '0' && upper <= '9')
        return static_cast<std::uint8_t>(upper - '0');
    if (upper >= 'A' && upper <= 'F')
        return static_cast<std::uint8_t>(upper - 'A' + 10);
    return 0;
}

void DecodeHexPairs(std::span<const char, 32> digits, std::span<std::uint8_t, 16> bytes)
{
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(HexDigitValue(digits[2 * i]) * 16 + HexDigitValue(digits[2 * i + 1]));
}

ScanResult ScanHexChar(LoaderState& state)
{
    char ch = 0;
    const std::int8_t read = ReadHexChar(state, ch);
    if (read == -2)
        return ScanResult::ReadFailed;
    // Nothing is ever stored beyond the line buffer; checked files never come near its end.
    if (state.lineLength >= 0 && static_cast<std::size_t>(state.lineLength) < state.lineBuffer.size())
        state.lineBuffer[static_cast<std::size_t>(state.lineLength)] = ch;
    if (static_cast<std::size_t>(state.lineLength) < state.lineBuffer.size())
        ++state.lineLength;
    if (read == -1)
        return ScanResult::EndOfFile;
    if (ch != ':')
        return ScanResult::NoRecord;
    // colonCount stops at 2. The end-of-file record is never decoded, because no colon follows it
    // and the scan reaches EndOfFile instead.
    if (state.colonCount < 2) {
        ++state.colonCount;
        state.lineLength = 0;
    }
    if (state.colonCount != 2)
        return ScanResult::NoRecord;
    state.lineLength = 0;
    state.progressDone += 1.0f;
    // Buffer positions count from the character after the colon: 0-1 byte count, 2-5 address, 6-7
    // type, then the 32 data digits.
    std::copy_n(state.lineBuffer.begin() + kDataDigitsStart, kDataDigitsLength, state.recordDigits.begin());
    DecodeHexPairs(state.recordDigits, state.recordData);
    return ScanResult::RecordReady;
}
