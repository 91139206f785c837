#include "sim/TargetPort.h"

#include <algorithm>
#include <array>

namespace sim {
namespace {

// A different stream from the target's own random bytes, so that switching chunking on does
// not change the noise a seed gives.
constexpr std::uint32_t kPieceStreamSalt = 0x9E3779B9u;

} // namespace

TargetPort::TargetPort(TargetLine& line, const std::atomic<bool>& stopping, const std::atomic<unsigned>& powerUps,
    Delivery delivery, AdapterLatency* adapter, SharedReport& report)
    : line_(line)
    , stopping_(stopping)
    , powerUps_(powerUps)
    , delivery_(delivery)
    , pieceRandom_(delivery.seed ^ kPieceStreamSalt)
    , adapter_(adapter)
    , report_(report)
{
    if (adapter_ != nullptr)
        adapterBuffer_.emplace(Clock::now());
}

void TargetPort::StartBoard(unsigned powerUps)
{
    boardPowerUps_ = powerUps;
    boardRunning_ = true;
}

bool TargetPort::Receive(std::vector<std::uint8_t>& into, Clock::time_point deadline)
{
    for (;;) {
        if (Stopping())
            return false;
        if (!lineBroken_) {
            std::array<std::uint8_t, 512> buffer {};
            const TargetLine::Transfer got = line_.Read(buffer);
            if (got.count > 0)
                QueueInbound(std::span(buffer).first(got.count));
            if (got.broken)
                lineBroken_ = true;
        }
        if (TakeArrived(into))
            return true;
        if (Clock::now() >= deadline)
            return true;
        const Clock::time_point wakeAt = inbound_.empty() ? deadline : std::min(deadline, inbound_.front().at);
        const TargetLine::Events polled = line_.Wait(!lineBroken_, false, Until(wakeAt));
        if (!SendHeldIfDue())
            return false;
        if (polled.woken)
            return !Stopping();
        if (polled.hungUp && !polled.readable)
            lineBroken_ = true;
    }
}

void TargetPort::QueueInbound(std::span<const std::uint8_t> bytes)
{
    // The other end's UART sends back to back from the moment the bytes were written; a pause
    // on the line does not count toward the next byte.
    const auto now = Clock::now();
    for (const std::uint8_t byte : bytes) {
        lastArrival_ = std::max(lastArrival_, now) + ByteTime();
        inbound_.push_back({ lastArrival_, byte });
    }
}

bool TargetPort::TakeArrived(std::vector<std::uint8_t>& into)
{
    const std::size_t before = into.size();
    const auto now = Clock::now();
    while (!inbound_.empty() && inbound_.front().at <= now) {
        into.push_back(inbound_.front().byte);
        inbound_.pop_front();
    }
    return into.size() > before;
}

TargetPort::Clock::duration TargetPort::ByteTime() const
{
    // Ten bits per byte: start, eight data bits, stop.
    if (delivery_.baud == 0)
        return Clock::duration::zero();
    return std::chrono::nanoseconds(10'000'000'000LL / delivery_.baud);
}

bool TargetPort::SleepUntil(Clock::time_point deadline)
{
    while (!Stopping()) {
        if (!SendHeldIfDue())
            return false;
        if (Clock::now() >= deadline)
            return true;
        line_.Wait(false, false, Until(deadline));
    }
    return false;
}

bool TargetPort::Send(std::span<const std::uint8_t> bytes)
{
    while (!bytes.empty()) {
        std::size_t piece = bytes.size();
        if (delivery_.chunked) {
            std::uniform_int_distribution<std::size_t> pieceSize(1, 5);
            piece = std::min(piece, pieceSize(pieceRandom_));
        }
        const bool sent = delivery_.baud > 0 ? WritePaced(bytes.first(piece)) : Emit(bytes.first(piece));
        if (!sent)
            return false;
        bytes = bytes.subspan(piece);
        if (delivery_.chunked && !bytes.empty()) {
            std::uniform_int_distribution<int> gapMs(0, 3);
            if (!SleepUntil(Clock::now() + std::chrono::milliseconds(gapMs(pieceRandom_))))
                return false;
        }
    }
    return true;
}

bool TargetPort::WritePaced(std::span<const std::uint8_t> bytes)
{
    const auto byteTime = ByteTime();
    // Once the UART has bytes it sends them back to back: a wake-up that comes late here delays
    // the bytes that are due, but not the line's pace. A byte is delivered when its stop bit is out.
    auto lineFree = std::max(nextByteAt_, Clock::now());
    while (!bytes.empty()) {
        if (!SleepUntil(lineFree + byteTime))
            return false;
        const auto now = Clock::now();
        std::size_t due = 0;
        while (due < bytes.size() && lineFree + byteTime <= now) {
            lineFree += byteTime;
            ++due;
        }
        if (!Emit(bytes.first(due)))
            return false;
        bytes = bytes.subspan(due);
    }
    nextByteAt_ = lineFree;
    return true;
}

bool TargetPort::Emit(std::span<const std::uint8_t> bytes)
{
    if (!adapterBuffer_)
        return WriteNow(bytes);
    for (const std::uint8_t byte : bytes) {
        if (!SendHeldIfDue())
            return false;
        // The timer is read as a packet begins: one file read per packet, not per byte.
        if (adapterBuffer_->Empty())
            packetLatency_ = adapter_->Current();
        const auto now = Clock::now();
        if (adapterBuffer_->Add(byte, now, packetLatency_) && !SendPacket(now))
            return false;
    }
    return true;
}

TargetPort::Clock::time_point TargetPort::Until(Clock::time_point deadline) const
{
    return adapterBuffer_ ? std::min(deadline, adapterBuffer_->SendAt()) : deadline;
}

bool TargetPort::SendHeldIfDue()
{
    if (!adapterBuffer_ || adapterBuffer_->Empty())
        return !Stopping();
    const auto now = Clock::now();
    if (now < adapterBuffer_->SendAt())
        return !Stopping();
    return SendPacket(now);
}

bool TargetPort::SendPacket(Clock::time_point now)
{
    const std::vector<std::uint8_t> packet = adapterBuffer_->Take(now);
    const auto latencyMs = static_cast<int>(packetLatency_.count());
    report_.Update([latencyMs](SimReport& r) {
        ++r.adapterPackets;
        r.adapterLatencyMs = latencyMs;
    });
    return WriteNow(packet);
}

bool TargetPort::WriteNow(std::span<const std::uint8_t> bytes)
{
    while (!bytes.empty()) {
        if (Stopping())
            return false;
        if (lineBroken_)
            return true;
        const TargetLine::Transfer put = line_.Write(bytes);
        if (put.count > 0) {
            bytes = bytes.subspan(put.count);
            continue;
        }
        if (put.broken) {
            lineBroken_ = true;
            continue;
        }
        // The reader is behind; wait for room, but let Stop() through.
        const TargetLine::Events polled = line_.Wait(false, true, Clock::time_point::max());
        if (polled.hungUp && !polled.writable)
            lineBroken_ = true;
    }
    return true;
}

} // namespace sim
