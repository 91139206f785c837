#include "protocol/TargetLink.h"

#include <algorithm>
#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

// The wait hook is asked at least this often while waiting on the target.
constexpr int kHookSliceMs = 100;

// kLinkOk while the wait may go on.
std::uint8_t CheckWait(LoaderState& state)
{
    if (state.port.IsLost())
        return kLinkPortLost;
    if (state.waitHook && !state.waitHook())
        return kLinkCancelled;
    return kLinkOk;
}

std::uint8_t AfterRead(const LoaderState& state)
{
    return state.port.IsLost() ? kLinkPortLost : kLinkOk;
}

// The ready byte within the 100 ms after the acknowledgement. Syncs that piled up before Connect
// (a target powered up early) or that were on their way stand in front of it; they hold no "R"
// and are passed over, where a single poll would take them for a missing ready byte for good.
std::uint8_t ReadyAfterAcknowledgement(LoaderState& state)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(wire::kReadyPollMs);
    std::uint8_t ready = kLinkNo;
    do {
        ready = WaitReady(state);
    } while (ready == kLinkNo && Clock::now() < deadline);
    return ready;
}

// Reads in slices of at most kHookSliceMs, asking the wait hook before each slice after the first.
TargetRead ReadInSlices(LoaderState& state, std::span<std::uint8_t> buffer, TargetRead result, int timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (bool first = true;; first = false) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0 || static_cast<std::size_t>(result.count) == buffer.size())
            return result;
        if (!first) {
            result.status = CheckWait(state);
            if (result.status != kLinkOk)
                return result;
        }
        const int slice = static_cast<int>(std::min<long long>(left, kHookSliceMs));
        result.count += state.port.Read(buffer.subspan(static_cast<std::size_t>(result.count)), slice);
        result.status = AfterRead(state);
        if (result.status != kLinkOk)
            return result;
    }
}

// Whatever is waiting already, without waiting.
TargetRead ReadWaiting(LoaderState& state, std::span<std::uint8_t> buffer)
{
    TargetRead result;
    result.status = CheckWait(state);
    if (result.status != kLinkOk || buffer.empty())
        return result;
    result.count = state.port.Read(buffer, 0);
    result.status = AfterRead(state);
    return result;
}

// Incremental matcher for a reply pattern: a candidate opens on the pattern's first byte, its
// head (three bytes) is compared first, and once the head matched the next bytes decide the
// whole candidate. A candidate whose head fails gives way to any pattern that begins inside it.
class ReplyMatcher {
public:
    explicit ReplyMatcher(std::string_view pattern)
        : m_pattern(pattern)
    {
    }

    enum class Outcome { Undecided, Found, WrongTail };

    Outcome Take(std::uint8_t byte)
    {
        if (m_length == 0 && byte != Pattern(0))
            return Outcome::Undecided;
        m_candidate[m_length++] = byte;
        if (m_length == wire::kReplyHeadLength && !HeadMatches()) {
            Realign();
            return Outcome::Undecided;
        }
        if (m_length < m_pattern.size())
            return Outcome::Undecided;
        const bool tailMatches = std::equal(m_candidate.begin() + wire::kReplyHeadLength,
            m_candidate.begin() + m_length, m_pattern.begin() + wire::kReplyHeadLength);
        m_length = 0;
        return tailMatches ? Outcome::Found : Outcome::WrongTail;
    }

private:
    std::uint8_t Pattern(std::size_t i) const { return static_cast<std::uint8_t>(m_pattern[i]); }

    bool HeadMatches() const
    {
        return std::equal(m_candidate.begin(), m_candidate.begin() + wire::kReplyHeadLength, m_pattern.begin());
    }

    // Keeps the shortest suffix of the failed head that can still begin the pattern.
    void Realign()
    {
        for (std::size_t shift = 1; shift < m_length; ++shift) {
            const std::size_t kept = m_length - shift;
            if (std::equal(m_candidate.begin() + shift, m_candidate.begin() + m_length, m_pattern.begin())) {
                std::copy(m_candidate.begin() + shift, m_candidate.begin() + m_length, m_candidate.begin());
                m_length = kept;
                return;
            }
        }
        m_length = 0;
    }

    std::string_view m_pattern;
    std::array<std::uint8_t, 16> m_candidate {};
    std::size_t m_length = 0;
};

// readLimit 0 means no limit.
std::int32_t ScanForReply(LoaderState& state, std::string_view pattern, std::uint32_t readLimit)
{
    ReplyMatcher matcher(pattern);
    std::size_t ringIndex = 0;
    std::uint32_t reads = 0;
    for (;;) {
        std::uint8_t byte = 0;
        const TargetRead read = ReadFromTarget(state, std::span(&byte, 1), wire::kReadyPollMs);
        if (read.status != kLinkOk)
            return read.status;
        ++reads;
        if (read.count > 0) {
            state.scanRing[ringIndex] = byte;
            ringIndex = (ringIndex + 1) % state.scanRing.size();
            const auto outcome = matcher.Take(byte);
            if (outcome == ReplyMatcher::Outcome::Found)
                return kLinkOk;
            if (outcome == ReplyMatcher::Outcome::WrongTail)
                return kLinkNo;
        }
        if (readLimit != 0 && reads >= readLimit)
            return kLinkNoReply;
    }
}

std::uint8_t SendUntilEchoed(LoaderState& state, std::span<const std::uint8_t> bytes, std::size_t echoLength,
    std::size_t comparedLength, int echoTimeoutMs)
{
    for (;;) {
        std::uint8_t ready = kLinkNo;
        while ((ready = WaitReady(state)) != kLinkOk) {
            if (IsLinkAbort(ready))
                return ready;
        }
        state.port.Write(bytes);
        // The target may have begun its echo before the read starts; an echo cut at that point
        // would be sent again for nothing, and its rest taken for a ready byte's forerunners.
        const TargetRead echo = ReadAllFromTarget(state, std::span(state.echoBuffer).first(echoLength), echoTimeoutMs);
        if (echo.status != kLinkOk)
            return echo.status;
        // Positions that received nothing in this attempt hold an older echo: never a match.
        if (static_cast<std::size_t>(echo.count) < comparedLength)
            continue;
        if (std::equal(
                bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(comparedLength), state.echoBuffer.begin()))
            return kLinkOk;
    }
}

} // namespace

TargetRead ReadFromTarget(LoaderState& state, std::span<std::uint8_t> buffer, int timeoutMs)
{
    const TargetRead waiting = ReadWaiting(state, buffer);
    if (waiting.count > 0 || waiting.status != kLinkOk || buffer.empty())
        return waiting;
    return ReadInSlices(state, buffer, waiting, timeoutMs);
}

TargetRead ReadAllFromTarget(LoaderState& state, std::span<std::uint8_t> buffer, int timeoutMs)
{
    const TargetRead waiting = ReadWaiting(state, buffer);
    if (waiting.status != kLinkOk || buffer.empty())
        return waiting;
    return ReadInSlices(state, buffer, waiting, timeoutMs);
}

std::uint8_t WaitReady(LoaderState& state)
{
    std::uint8_t byte = 0;
    const TargetRead read = ReadFromTarget(state, std::span(&byte, 1), wire::kReadyPollMs);
    if (read.status != kLinkOk)
        return read.status;
    return (read.count > 0 && byte == wire::kReadyByte) ? kLinkOk : kLinkNo;
}

std::uint8_t SendRecordFrame(LoaderState& state, std::span<const std::uint8_t> frame)
{
    return SendUntilEchoed(
        state, frame.first(wire::kFrameLength), wire::kFrameLength, wire::kEchoComparedLength, wire::kFrameEchoMs);
}

std::uint8_t SendVerified(LoaderState& state, std::span<const std::uint8_t> bytes)
{
    const std::size_t length = std::min(bytes.size(), state.echoBuffer.size());
    return SendUntilEchoed(state, bytes.first(length), length, length, wire::kVerifiedEchoMs);
}

std::int32_t WaitSync(LoaderState& state)
{
    return ScanForReply(state, wire::kSync, 0);
}

std::int32_t WaitEraseReply(LoaderState& state, std::uint32_t readLimit)
{
    return ScanForReply(state, wire::kEraseReply, readLimit);
}

std::uint8_t Connect(LoaderState& state)
{
    for (;;) {
        std::int32_t sync = kLinkNo;
        while ((sync = WaitSync(state)) != kLinkOk) {
            if (IsLinkAbort(static_cast<std::uint8_t>(sync)))
                return static_cast<std::uint8_t>(sync);
        }
        if (!state.port.Write(wire::AsBytes(wire::kAcknowledgement)))
            return state.port.IsLost() ? kLinkPortLost : kLinkNo;
        const std::uint8_t ready = ReadyAfterAcknowledgement(state);
        if (ready == kLinkOk) {
            state.handshakeDone = 1;
            return kLinkOk;
        }
        if (IsLinkAbort(ready))
            return ready;
        // No ready byte in time: the target will sync again, and that sync is acknowledged anew.
    }
}

std::int32_t SendEraseCommand(LoaderState& state, std::uint32_t readLimit)
{
    std::copy(wire::kEraseCommand.begin(), wire::kEraseCommand.end(), state.txFrame.begin());
    state.port.Write(std::span(state.txFrame).first(wire::kWordLength));
    return WaitEraseReply(state, readLimit);
}

std::uint8_t Erase(LoaderState& state, std::uint32_t readLimit)
{
    const std::int32_t reply = SendEraseCommand(state, readLimit);
    state.eraseAcked = reply == kLinkOk ? 1 : 0;
    if (IsLinkAbort(static_cast<std::uint8_t>(reply)))
        return static_cast<std::uint8_t>(reply);
    return state.eraseAcked;
}
