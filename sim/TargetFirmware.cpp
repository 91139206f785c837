#include "sim/TargetFirmware.h"

#include <algorithm>
#include <string_view>

#include "protocol/WireCatalogue.h"
#include "sim/RecordNumber.h"

namespace sim {
namespace {

constexpr std::uint8_t kEchoCorruption = 0xFF;
constexpr std::uint8_t kReadBackCorruption = 0x11;
constexpr std::string_view kWrongEraseReply = "$*#ERR";
constexpr int kNoExclusion = -1;

std::chrono::milliseconds Ms(int ms)
{
    return std::chrono::milliseconds(std::max(0, ms));
}

} // namespace

TargetFirmware::TargetFirmware(
    const SimOptions& options, TargetPort& port, SharedReport& report, const std::atomic<unsigned>& powerUps)
    : options_(options)
    , port_(port)
    , report_(report)
    , powerUps_(powerUps)
    , random_(options.seed)
{
}

void TargetFirmware::Run()
{
    for (int board = 1;; ++board) {
        if (!AwaitPowerUp(board))
            return;
        StartBoard(board);
        const Outcome outcome = RunBoard();
        port_.EndBoard();
        if (port_.Quitting() || (outcome != Outcome::Stopped && outcome != Outcome::NextBoard))
            return;
    }
}

bool TargetFirmware::AwaitPowerUp(int board)
{
    // A board swapped after a quiet line, or a power-up asked for already, starts at once.
    if (board > 1 || powerUps_.load() != powerUpsTaken_) {
        powerUpsTaken_ = powerUps_.load();
        return !port_.Quitting();
    }
    // A powered-down target hears nothing, so input is dropped.
    const auto at = options_.waitForPowerUp ? Clock::time_point::max() : Clock::now() + Ms(options_.powerUpDelayMs);
    while (powerUps_.load() == powerUpsTaken_ && Clock::now() < at) {
        if (!ReceiveUntil(at))
            return false;
        pending_.clear();
    }
    powerUpsTaken_ = powerUps_.load();
    return !port_.Quitting();
}

void TargetFirmware::StartBoard(int board)
{
    port_.StartBoard(powerUpsTaken_);
    board_ = board;
    const bool faulty = options_.faultyBoard == 0 || options_.faultyBoard == board;
    faults_ = faulty ? options_.faults : SimFaults {};
    lateReadyLeft_ = faults_.lateReadyCount;
    restartsOnEraseLeft_ = faults_.restartOnEraseCount;
    boardFrames_ = 0;
    // What the last board heard was meant for it; the image it stored stays, as flash does.
    pending_.clear();
    lastActivity_ = Clock::now();
    report_.Update([](SimReport& r) { ++r.powerUps; });
}

TargetFirmware::Outcome TargetFirmware::RunBoard()
{
    if (faults_.noiseBytesBeforeSync > 0 && !Send(RandomBytes(faults_.noiseBytesBeforeSync, kNoExclusion)))
        return Outcome::Stopped;
    Outcome outcome = Outcome::Restart;
    while (outcome == Outcome::Restart) {
        outcome = Handshake();
        // A restart while serving commands starts over with the handshake.
        if (outcome == Outcome::Ready)
            outcome = ServeCommands();
    }
    if (outcome == Outcome::Silent)
        outcome = StaySilent();
    return outcome;
}

TargetFirmware::Outcome TargetFirmware::Handshake()
{
    if (!AwaitAcknowledgement())
        return Outcome::Stopped;
    report_.Update([](SimReport& r) { ++r.acknowledgements; });
    if (lateReadyLeft_ > 0) {
        --lateReadyLeft_;
        // The late target comes back as if it had restarted: what it heard meanwhile is lost.
        if (!IdleUntil(Clock::now() + Ms(faults_.lateReadyMs), false))
            return Outcome::Stopped;
        pending_.clear();
        return SendReady() ? Outcome::Restart : Outcome::Stopped;
    }
    return SendReady() ? Outcome::Ready : Outcome::Stopped;
}

bool TargetFirmware::AwaitAcknowledgement()
{
    for (;;) {
        // Counted before sending, so that whoever has seen the bytes finds them in the report.
        report_.Update([](SimReport& r) { ++r.syncsSent; });
        if (!Send(wire::kSync))
            return false;
        const auto nextSync = Clock::now() + Ms(options_.syncIntervalMs);
        // At least one look at the input per sync, however short the interval.
        do {
            if (!ReceiveUntil(nextSync))
                return false;
            if (TakeAcknowledgement(pending_))
                return true;
        } while (Clock::now() < nextSync);
    }
}

TargetFirmware::Outcome TargetFirmware::ServeCommands()
{
    for (;;) {
        const std::optional<ReceivedCommand> received = TakeCommand(pending_);
        if (!received) {
            if (const Outcome waited = AwaitInput(); waited != Outcome::Ready)
                return waited;
            continue;
        }
        Outcome outcome = Outcome::Ready;
        switch (received->command) {
        case Command::Erase: outcome = OnErase(); break;
        case Command::Record: outcome = OnRecord(*received); break;
        case Command::EndOfLoad: outcome = OnEndOfLoad(); break;
        case Command::ReadRequest: outcome = OnReadRequest(); break;
        }
        if (outcome != Outcome::Ready)
            return outcome;
    }
}

TargetFirmware::Outcome TargetFirmware::OnErase()
{
    report_.Update([](SimReport& r) {
        ++r.eraseCommands;
        r.records.clear();
    });
    const SimFaults& faults = faults_;
    if (faults.noEraseReply)
        return Outcome::Silent;
    if (restartsOnEraseLeft_ > 0) {
        --restartsOnEraseLeft_;
        // A target that resets on the erase forgets everything, the command words after it too.
        pending_.clear();
        return Outcome::Restart;
    }
    // Commands that arrive during the erase are answered after it, in order.
    if (!IdleUntil(Clock::now() + Ms(options_.eraseDelayMs), true))
        return Outcome::Stopped;
    if (faults.strayBytesBeforeEraseReply > 0
        && !Send(RandomBytes(faults.strayBytesBeforeEraseReply, wire::kEraseReply.front()))) {
        return Outcome::Stopped;
    }
    if (!Send(faults.wrongEraseReply ? kWrongEraseReply : wire::kEraseReply))
        return Outcome::Stopped;
    return SendReady() ? Outcome::Ready : Outcome::Stopped;
}

TargetFirmware::Outcome TargetFirmware::OnRecord(const ReceivedCommand& received)
{
    const auto& frame = received.frame;
    const std::optional<std::uint32_t> number
        = DecodeRecordNumber(std::span<const std::uint8_t, 4>(frame.data() + wire::kRecordNumberOffset, 4));
    const int frameIndex = ++boardFrames_;
    report_.Update([&](SimReport& r) {
        ++r.framesReceived;
        r.recordNumbers.push_back(number.value_or(0));
        if (number) {
            auto& stored = r.records[*number];
            std::copy_n(frame.begin() + wire::kRecordDataOffset, wire::kRecordDataLength, stored.begin());
        }
    });

    const SimFaults& faults = faults_;
    if (faults.stopAfterFrames > 0 && frameIndex >= faults.stopAfterFrames)
        return Outcome::Silent;

    std::vector<std::uint8_t> echo(frame.begin(), frame.end());
    if (frameIndex == faults.corruptEchoFrame && faults.corruptEchoOffset >= 0
        && static_cast<std::size_t>(faults.corruptEchoOffset) < echo.size()) {
        echo[static_cast<std::size_t>(faults.corruptEchoOffset)] ^= kEchoCorruption;
    }
    const bool shortEcho = frameIndex == faults.shortEchoFrame;
    if (shortEcho) {
        echo.resize(
            std::clamp<std::size_t>(static_cast<std::size_t>(std::max(0, faults.shortEchoBytes)), 0, echo.size()));
    }
    if (!Send(echo))
        return Outcome::Stopped;
    // The loader waits for the whole echo until its echo timeout; a ready byte sent before that
    // would be taken as part of the echo, and the loader would then wait for one forever.
    if (shortEcho && !IdleUntil(Clock::now() + Ms(faults.shortEchoReadyDelayMs), true))
        return Outcome::Stopped;
    return SendReady() ? Outcome::Ready : Outcome::Stopped;
}

TargetFirmware::Outcome TargetFirmware::OnEndOfLoad()
{
    report_.Update([](SimReport& r) { ++r.endOfLoadWords; });
    if (!Send(wire::kEndOfLoadWord))
        return Outcome::Stopped;
    return SendReady() ? Outcome::Ready : Outcome::Stopped;
}

TargetFirmware::Outcome TargetFirmware::OnReadRequest()
{
    std::vector<std::uint8_t> image;
    report_.Update([&](SimReport& r) {
        ++r.readRequests;
        image = r.Image();
    });
    const SimFaults& faults = faults_;
    std::vector<std::uint8_t> stream = RandomBytes(faults.readBackPreambleBytes, wire::kReadBackStart.front());
    stream.insert(stream.end(), wire::kReadBackStart.begin(), wire::kReadBackStart.end());
    for (std::size_t offset = 0; offset < image.size(); ++offset) {
        const long at = static_cast<long>(offset);
        if (at == faults.dropReadBackOffset)
            continue;
        stream.push_back(at == faults.corruptReadBackOffset ? image[offset] ^ kReadBackCorruption : image[offset]);
    }
    stream.insert(stream.end(), wire::kReadBackEnd.begin(), wire::kReadBackEnd.end());
    if (!Send(stream))
        return Outcome::Stopped;
    // The target's exchanges end with its image: no ready byte follows the end marker, and it takes
    // no further command until it is powered up again.
    return Outcome::Silent;
}

TargetFirmware::Outcome TargetFirmware::StaySilent()
{
    // Keep reading so that a loader writing on never blocks, but never answer again.
    for (;;) {
        const Outcome waited = AwaitInput();
        if (waited != Outcome::Ready)
            return waited;
        pending_.clear();
    }
}

TargetFirmware::Outcome TargetFirmware::AwaitInput()
{
    const auto nextBoard = NextBoardAt();
    if (!ReceiveUntil(nextBoard))
        return Outcome::Stopped;
    if (pending_.empty() && Clock::now() >= NextBoardAt())
        return Outcome::NextBoard;
    return Outcome::Ready;
}

TargetFirmware::Clock::time_point TargetFirmware::NextBoardAt() const
{
    if (board_ >= options_.boards)
        return Clock::time_point::max();
    return lastActivity_ + Ms(options_.boardChangeMs);
}

bool TargetFirmware::ReceiveUntil(Clock::time_point deadline)
{
    const std::size_t before = pending_.size();
    const bool running = port_.Receive(pending_, deadline);
    const std::uint64_t got = pending_.size() - before;
    if (got > 0) {
        lastActivity_ = Clock::now();
        report_.Update([got](SimReport& r) { r.bytesReceived += got; });
    }
    return running;
}

bool TargetFirmware::IdleUntil(Clock::time_point deadline, bool keepInput)
{
    while (Clock::now() < deadline) {
        if (!ReceiveUntil(deadline))
            return false;
        if (!keepInput)
            pending_.clear();
    }
    return !port_.Stopping();
}

bool TargetFirmware::Send(std::span<const std::uint8_t> bytes)
{
    const bool sent = port_.Send(bytes);
    lastActivity_ = Clock::now();
    return sent;
}

bool TargetFirmware::Send(std::string_view text)
{
    return Send(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

bool TargetFirmware::SendReady()
{
    report_.Update([](SimReport& r) { ++r.readyBytesSent; });
    const std::uint8_t ready = wire::kReadyByte;
    return Send(std::span(&ready, 1));
}

std::vector<std::uint8_t> TargetFirmware::RandomBytes(int count, int excluded)
{
    std::vector<std::uint8_t> bytes;
    std::uniform_int_distribution<int> value(0, excluded < 0 ? 255 : 254);
    for (int i = 0; i < count; ++i) {
        int byte = value(random_);
        if (excluded >= 0 && byte >= excluded)
            ++byte; // skips the excluded value evenly
        bytes.push_back(static_cast<std::uint8_t>(byte));
    }
    return bytes;
}

} // namespace sim
