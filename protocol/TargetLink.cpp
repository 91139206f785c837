#include "protocol/TargetLink.h"

#include <algorithm>
#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

// The wait hook is asked at least this often while waiting on the target.
constexpr int kHookSliceMs = 100;

// LinkStop::None while the wait may go on.
LinkStop CheckWait(LinkState& link)
{
    if (link.port.IsLost())
        return LinkStop::PortLost;
    if (link.waitHook && !link.waitHook())
        return LinkStop::Cancelled;
    return LinkStop::None;
}

LinkStop AfterRead(const LinkState& link)
{
    return link.port.IsLost() ? LinkStop::PortLost : LinkStop::None;
}

template <typename Result> Result AsResult(LinkStop stop)
{
    return stop == LinkStop::PortLost ? Result::PortLost : Result::Cancelled;
}

// Reads in slices of at most kHookSliceMs, asking the wait hook before each slice after the first.
TargetRead ReadInSlices(LinkState& link, std::span<std::uint8_t> buffer, TargetRead result, int timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (bool first = true;; first = false) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0 || static_cast<std::size_t>(result.count) == buffer.size())
            return result;
        if (!first) {
            result.stop = CheckWait(link);
            if (result.stop != LinkStop::None)
                return result;
        }
        const int slice = static_cast<int>(std::min<long long>(left, kHookSliceMs));
        result.count += link.port.Read(buffer.subspan(static_cast<std::size_t>(result.count)), slice);
        result.stop = AfterRead(link);
        if (result.stop != LinkStop::None)
            return result;
    }
}

// Whatever is waiting already, without waiting.
TargetRead ReadWaiting(LinkState& link, std::span<std::uint8_t> buffer)
{
    TargetRead result;
    result.stop = CheckWait(link);
    if (result.stop != LinkStop::None || buffer.empty())
        return result;
    result.count = link.port.Read(buffer, 0);
    result.stop = AfterRead(link);
    return result;
}

// The ready byte within the 100 ms after the acknowledgement. Syncs that piled up before Connect
// (a target powered up early) or that were on their way stand in front of it; they hold no "R"
// and are passed over, where a single poll would take them for a missing ready byte for good.
ReadyResult ReadyAfterAcknowledgement(LinkState& link)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(wire::kReadyPollMs);
    ReadyResult ready = ReadyResult::NotReady;
    do {
        ready = WaitReady(link);
    } while (ready == ReadyResult::NotReady && Clock::now() < deadline);
    return ready;
}

// Incremental matcher for a reply pattern. The bytes of the open candidate always spell a prefix
// of the pattern; a byte that breaks it gives way to the shortest tail of the candidate that still
// begins the pattern, so a reply preceded by noise that looks like its start is still found.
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
        if (byte == Pattern(m_length - 1))
            return m_length == m_pattern.size() ? Outcome::Found : Outcome::Undecided;
        // Only a byte after a matched head decides against the reply; before, it is noise.
        const bool headMatched = m_length > wire::kReplyHeadLength;
        if (Realign() || !headMatched)
            return Outcome::Undecided;
        return Outcome::WrongTail;
    }

private:
    std::uint8_t Pattern(std::size_t i) const { return static_cast<std::uint8_t>(m_pattern[i]); }

    // Keeps the shortest tail of the candidate that begins the pattern; false when none does.
    bool Realign()
    {
        for (std::size_t shift = 1; shift < m_length; ++shift) {
            const auto begin = m_candidate.begin() + static_cast<std::ptrdiff_t>(shift);
            const auto end = m_candidate.begin() + static_cast<std::ptrdiff_t>(m_length);
            if (std::equal(begin, end, m_pattern.begin())) {
                std::copy(begin, end, m_candidate.begin());
                m_length -= shift;
                return true;
            }
        }
        m_length = 0;
        return false;
    }

    std::string_view m_pattern;
    std::array<std::uint8_t, 16> m_candidate {};
    std::size_t m_length = 0;
};

SendResult SendUntilEchoed(LinkState& link, std::span<const std::uint8_t> bytes, std::size_t echoLength,
    std::size_t comparedLength, int echoTimeoutMs)
{
    for (;;) {
        ReadyResult ready = ReadyResult::NotReady;
        while ((ready = WaitReady(link)) != ReadyResult::Ready) {
            if (ready != ReadyResult::NotReady)
                return AsResult<SendResult>(StopOf(ready));
        }
        (void)link.port.Write(bytes);
        link.readyTaken = false;
        // The target may have begun its echo before the read starts; an echo cut at that point
        // would be sent again for nothing, and its rest taken for a ready byte's forerunners.
        const TargetRead echo = ReadAllFromTarget(link, std::span(link.echoBuffer).first(echoLength), echoTimeoutMs);
        if (echo.stop != LinkStop::None)
            return AsResult<SendResult>(echo.stop);
        // Positions that received nothing in this attempt hold an older echo: never a match.
        if (static_cast<std::size_t>(echo.count) < comparedLength)
            continue;
        if (std::equal(
                bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(comparedLength), link.echoBuffer.begin()))
            return SendResult::Echoed;
    }
}

} // namespace

TargetRead ReadFromTarget(LinkState& link, std::span<std::uint8_t> buffer, int timeoutMs)
{
    const TargetRead waiting = ReadWaiting(link, buffer);
    if (waiting.count > 0 || waiting.stop != LinkStop::None || buffer.empty())
        return waiting;
    return ReadInSlices(link, buffer, waiting, timeoutMs);
}

TargetRead ReadAllFromTarget(LinkState& link, std::span<std::uint8_t> buffer, int timeoutMs)
{
    const TargetRead waiting = ReadWaiting(link, buffer);
    if (waiting.stop != LinkStop::None || buffer.empty())
        return waiting;
    return ReadInSlices(link, buffer, waiting, timeoutMs);
}

ReadyResult WaitReady(LinkState& link)
{
    std::uint8_t byte = 0;
    const TargetRead read = ReadFromTarget(link, std::span(&byte, 1), wire::kReadyPollMs);
    if (read.stop != LinkStop::None)
        return AsResult<ReadyResult>(read.stop);
    return (read.count > 0 && byte == wire::kReadyByte) ? ReadyResult::Ready : ReadyResult::NotReady;
}

SendResult SendRecordFrame(LinkState& link, std::span<const std::uint8_t> frame)
{
    return SendUntilEchoed(
        link, frame.first(wire::kFrameLength), wire::kFrameLength, wire::kEchoComparedLength, link.frameEchoMs);
}

SendResult SendVerified(LinkState& link, std::span<const std::uint8_t> bytes)
{
    const std::size_t length = std::min(bytes.size(), link.echoBuffer.size());
    return SendUntilEchoed(link, bytes.first(length), length, length, wire::kVerifiedEchoMs);
}

ReplyResult ScanForReply(
    LinkState& link, std::string_view pattern, ReplyLimits limits, std::string_view restartPattern)
{
    ReplyMatcher matcher(pattern);
    ReplyMatcher restart(restartPattern);
    const auto deadline = Clock::now() + limits.time;
    for (std::uint32_t reads = 1;; ++reads) {
        int readMs = wire::kReadyPollMs;
        if (limits.time.count() > 0) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0)
                return ReplyResult::NoReply;
            readMs = static_cast<int>(std::min<long long>(readMs, left));
        }
        std::uint8_t byte = 0;
        const TargetRead read = ReadFromTarget(link, std::span(&byte, 1), readMs);
        if (read.stop != LinkStop::None)
            return AsResult<ReplyResult>(read.stop);
        if (read.count > 0) {
            const auto outcome = matcher.Take(byte);
            if (outcome == ReplyMatcher::Outcome::Found)
                return ReplyResult::Found;
            if (outcome == ReplyMatcher::Outcome::WrongTail)
                return ReplyResult::WrongTail;
            if (!restartPattern.empty() && restart.Take(byte) == ReplyMatcher::Outcome::Found)
                return ReplyResult::TargetRestarted;
        }
        if (limits.reads != 0 && reads >= limits.reads)
            return ReplyResult::NoReply;
    }
}

ReplyResult WaitSync(LinkState& link)
{
    return ScanForReply(link, wire::kSync, {});
}

ReplyResult WaitEraseReply(LinkState& link, ReplyLimits limits)
{
    return ScanForReply(link, wire::kEraseReply, limits, wire::kSync);
}

ConnectResult Connect(LinkState& link)
{
    ConnectSeen seen;
    return Connect(link, seen);
}

ConnectResult Connect(LinkState& link, ConnectSeen& seen)
{
    for (;;) {
        ReplyResult sync = ReplyResult::WrongTail;
        while ((sync = WaitSync(link)) != ReplyResult::Found) {
            if (StopOf(sync) != LinkStop::None)
                return AsResult<ConnectResult>(StopOf(sync));
            ++seen.garbled;
        }
        ++seen.syncs;
        if (!link.port.Write(wire::AsBytes(wire::kAcknowledgement)))
            return link.port.IsLost() ? ConnectResult::PortLost : ConnectResult::AcknowledgementFailed;
        const ReadyResult ready = ReadyAfterAcknowledgement(link);
        if (ready == ReadyResult::Ready) {
            link.readyTaken = true;
            return ConnectResult::Connected;
        }
        if (StopOf(ready) != LinkStop::None)
            return AsResult<ConnectResult>(StopOf(ready));
        // No ready byte in time: the target will sync again, and that sync is acknowledged anew.
    }
}

ReplyResult SendEraseCommand(LinkState& link, ReplyLimits limits)
{
    std::copy(wire::kEraseCommand.begin(), wire::kEraseCommand.end(), link.txFrame.begin());
    (void)link.port.Write(std::span(link.txFrame).first(wire::kWordLength));
    link.readyTaken = false;
    return WaitEraseReply(link, limits);
}

EraseResult Erase(LinkState& link, ReplyLimits limits)
{
    switch (SendEraseCommand(link, limits)) {
    case ReplyResult::Found: return EraseResult::Acknowledged;
    case ReplyResult::WrongTail: return EraseResult::Refused;
    case ReplyResult::NoReply: return EraseResult::NoReply;
    case ReplyResult::TargetRestarted: return EraseResult::TargetRestarted;
    case ReplyResult::Cancelled: return EraseResult::Cancelled;
    case ReplyResult::PortLost: return EraseResult::PortLost;
    }
    return EraseResult::Refused;
}
