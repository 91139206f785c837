#pragma once
#include <cstdint>

// Results of the protocol operations, one type per kind of operation. Where the target's exchange
// has always had a 0/1 result, those values keep their meaning; the others end a wait early.

// Why a wait on the target ended before the exchange did.
enum class LinkStop : std::uint8_t {
    None,
    Cancelled, // the front end's wait hook said stop (the user, or the front end's own time limit)
    PortLost, // the port went away while waiting
};

// One poll for the ready byte.
enum class [[nodiscard]] ReadyResult : std::uint8_t {
    Ready = 0,
    NotReady = 1, // nothing came, or another byte (consumed)
    Cancelled,
    PortLost,
};

// A verified send: returns only once the echo matched, unless the wait is cut short.
enum class [[nodiscard]] SendResult : std::uint8_t {
    Echoed = 0,
    Cancelled,
    PortLost,
};

// A reply scanner (the sync, the erase reply).
enum class [[nodiscard]] ReplyResult : std::uint8_t {
    Found = 0,
    WrongTail = 1, // a candidate matched the head and then differed
    NoReply, // a read or time limit was reached without a decided candidate
    TargetRestarted, // the target's sync came instead: it started anew and took nothing sent before
    Cancelled,
    PortLost,
};

// The connect handshake.
enum class [[nodiscard]] ConnectResult : std::uint8_t {
    Connected = 0,
    AcknowledgementFailed = 1, // the acknowledgement could not be written
    Cancelled,
    PortLost,
};

// The erase: Acknowledged is the new eraseAcked of 1, Refused that of 0.
enum class [[nodiscard]] EraseResult : std::uint8_t {
    Refused = 0, // the target answered with a wrong reply
    Acknowledged = 1,
    NoReply, // no reply within the read or time limit
    TargetRestarted, // the target sent its sync again instead of a reply: it restarted
    Cancelled,
    PortLost,
};

// The stop behind a result that ended a wait early, LinkStop::None for any other result.
template <typename Result> constexpr LinkStop StopOf(Result result)
{
    if (result == Result::Cancelled)
        return LinkStop::Cancelled;
    if (result == Result::PortLost)
        return LinkStop::PortLost;
    return LinkStop::None;
}
