#pragma once
// The protocol operations over the link to the target. They keep no state of their own: what
// outlives a call is in the LinkState (the frame and the last echo).
//
// Every wait on the target calls link.waitHook before each read slice (at most every 100 ms). When
// the hook says stop, the operation ends as Cancelled; when the port goes away, as PortLost.

#include "protocol/LinkResult.h"
#include "protocol/LinkState.h"
#include "protocol/WireCatalogue.h"

#include <chrono>
#include <cstdint>
#include <span>
#include <string_view>

// One 100 ms poll for the ready byte. A byte other than "R" is consumed.
ReadyResult WaitReady(LinkState& link);

// Waits for ready, writes the 24-byte frame, reads its echo (5000 ms) and repeats until the first
// 16 echoed bytes equal the frame's. The echo read collects the whole echo even when its first
// bytes came in before the read began; positions that received nothing never match.
SendResult SendRecordFrame(LinkState& link, std::span<const std::uint8_t> frame);

// The same for 1 to 24 bytes (the end-of-load word): the whole echo must match, within 10000 ms.
SendResult SendVerified(LinkState& link, std::span<const std::uint8_t> bytes);

// How long a reply scanner waits: until the first of its limits runs out. 0 is no limit.
struct ReplyLimits {
    std::uint32_t reads = 0; // one-byte reads of at most 100 ms each, whether a byte came or not
    std::chrono::milliseconds time { 0 }; // from the scan's start, whatever the target sends meanwhile
};
// The erase reply's limits: the protocol's read limit, and the time those reads last on a silent line.
inline constexpr ReplyLimits kEraseReplyLimits { wire::kEraseReplyReadLimit, wire::kEraseReplyTimeLimit };

// Scans the line for a reply pattern. A candidate opens on the pattern's first byte and its head
// (three bytes) is compared first; a byte that does not fit gives way to any occurrence of the
// pattern that can still begin inside the bytes already read, so noise that looks like the start
// of a reply never costs the reply itself. WrongTail only when no such occurrence is left after a
// matched head; NoReply when a limit ran out first. When restartPattern is given and arrives
// whole before the reply is decided, the scan ends at once as TargetRestarted.
ReplyResult ScanForReply(
    LinkState& link, std::string_view pattern, ReplyLimits limits, std::string_view restartPattern = {});
// The sync, with no limit.
ReplyResult WaitSync(LinkState& link);
// The erase reply, within the limits. A sync instead means that the target restarted: it is
// waiting for an acknowledgement, not erasing, and would sync on until the limits ran out.
ReplyResult WaitEraseReply(LinkState& link, ReplyLimits limits = kEraseReplyLimits);

// What a connect handshake met on the line, for a front end that tells why no target connected.
struct ConnectSeen {
    std::uint32_t syncs = 0; // whole syncs, each acknowledged
    std::uint32_t garbled = 0; // candidates that began as a sync and went on otherwise
};

// Waits for the sync, acknowledges it and takes the ready byte; a ready byte that does not come
// within 100 ms means waiting for the next sync. Bytes other than "R" that come within those
// 100 ms (syncs sent before the acknowledgement arrived) are passed over. seen counts what came.
ConnectResult Connect(LinkState& link, ConnectSeen& seen);
ConnectResult Connect(LinkState& link);

// Writes the erase command (no ready poll before it) and scans for the erase reply.
ReplyResult SendEraseCommand(LinkState& link, ReplyLimits limits = kEraseReplyLimits);

// Erases the target: Acknowledged on "$*#EOK", Refused on a wrong reply, TargetRestarted on its
// sync, NoReply when nothing decided the reply within the limits.
EraseResult Erase(LinkState& link, ReplyLimits limits = kEraseReplyLimits);

// A read from the target that calls the wait hook between slices of at most 100 ms without
// changing what the read returns: bytes already waiting come back at once; otherwise it waits
// until all bytes have come or timeoutMs has passed.
struct TargetRead {
    std::int32_t count = 0;
    LinkStop stop = LinkStop::None;
};
TargetRead ReadFromTarget(LinkState& link, std::span<std::uint8_t> buffer, int timeoutMs);
// The same, but bytes already waiting do not end the read: it waits until the buffer is full or
// timeoutMs has passed.
TargetRead ReadAllFromTarget(LinkState& link, std::span<std::uint8_t> buffer, int timeoutMs);
