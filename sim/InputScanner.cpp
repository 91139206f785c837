/*
 * Scans the target's received bytes for the acknowledgement and for command words, each match
 * consuming itself and everything before it. TakeCommand tries every command word at each offset
 * and needs the whole frame for a record; when nothing is found it keeps the tail too short to
 * check, as TakeAcknowledgement keeps the last bytes that could still begin an acknowledgement.
 */
#include "sim/InputScanner.h"

#include <algorithm>
#include <string_view>

namespace sim {
namespace {

// The caller must leave at least the word's length from at, since std::equal reads that far
// without checking the end.
bool WordAt(const std::vector<std::uint8_t>& bytes, std::size_t at, std::string_view word)
{
    return std::equal(word.begin(), word.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
        [](char expected, std::uint8_t got) { return static_cast<std::uint8_t>(expected) == got; });
}

void DropFront(std::vector<std::uint8_t>& bytes, std::size_t count)
{
    bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count));
}

} // namespace

bool TakeAcknowledgement(std::vector<std::uint8_t>& pending)
{
    const auto& ack = wire::kAcknowledgement;
    const auto found = std::search(pending.begin(), pending.end(), ack.begin(), ack.end(),
        [](std::uint8_t got, char expected) { return got == static_cast<std::uint8_t>(expected); });
    if (found != pending.end()) {
        pending.erase(pending.begin(), found + static_cast<std::ptrdiff_t>(ack.size()));
        return true;
    }
    // Keep just enough to complete an acknowledgement split across reads.
    if (pending.size() >= ack.size())
        DropFront(pending, pending.size() - (ack.size() - 1));
    return false;
}

std::optional<ReceivedCommand> TakeCommand(std::vector<std::uint8_t>& pending)
{
    struct Word {
        std::string_view text;
        Command command;
    };
    static constexpr std::array<Word, 4> kWords { { { wire::kEraseCommand, Command::Erase },
        { wire::kRecordWord, Command::Record }, { wire::kEndOfLoadWord, Command::EndOfLoad },
        { wire::kReadRequest, Command::ReadRequest } } };
    std::size_t at = 0;
    // Offsets stop where less than a word's length remains; those tail bytes are kept for the next
    // call.
    for (; pending.size() - at >= wire::kWordLength; ++at) {
        const auto word = std::find_if(
            kWords.begin(), kWords.end(), [&](const Word& candidate) { return WordAt(pending, at, candidate.text); });
        if (word == kWords.end())
            continue;
        ReceivedCommand received { word->command, {} };
        std::size_t length = wire::kWordLength;
        if (word->command == Command::Record) {
            length = wire::kFrameLength;
            // A record word with its frame incomplete ends the scan: the bytes before it are
            // dropped and the word stays at the front.
            if (pending.size() - at < length)
                break; // the rest of the frame is still on its way
            // The copied frame begins with the record word itself.
            std::copy_n(pending.begin() + static_cast<std::ptrdiff_t>(at), length, received.frame.begin());
        }
        DropFront(pending, at + length);
        return received;
    }
    // Here at is the first offset not checked, so only fewer than a word's length of bytes remain.
    DropFront(pending, at);
    return std::nullopt;
}

} // namespace sim
