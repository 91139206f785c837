#pragma once
// The protocol operations over LoaderState.port. They keep no state of their own: what outlives a
// call is in LoaderState (txFrame, echoBuffer, scanRing, the handshake and erase flags).
//
// Every wait on the target calls state.waitHook before each read slice (at most every 100 ms).
// When the hook says stop, the operation returns kLinkCancelled; when the port goes away, it
// returns kLinkPortLost. Neither sets a flag that a completed exchange would set.

#include "engine/LoaderState.h"
#include "protocol/LinkResult.h"
#include "protocol/WireCatalogue.h"

#include <cstdint>
#include <span>

// One 100 ms poll for the ready byte: 0 when it came; 1 when nothing or another byte came (that
// byte is consumed); kLinkCancelled or kLinkPortLost.
std::uint8_t WaitReady(LoaderState& state);

// Waits for ready, writes the 24-byte frame, reads its echo (5000 ms) and repeats until the first
// 16 echoed bytes equal the frame's. The echo read collects the whole echo even when its first
// bytes came in before the read began; positions that received nothing never match.
// 0 once the echo matched; kLinkCancelled or kLinkPortLost.
std::uint8_t SendRecordFrame(LoaderState& state, std::span<const std::uint8_t> frame);

// The same for 1 to 24 bytes (the end-of-load word): the whole echo must match, within 10000 ms.
std::uint8_t SendVerified(LoaderState& state, std::span<const std::uint8_t> bytes);

// Scans the line for the sync. 0 when found; 1 when a candidate's head matched but its tail did
// not; kLinkCancelled or kLinkPortLost.
std::int32_t WaitSync(LoaderState& state);

// Scans the line for the erase reply, for at most readLimit one-byte reads. 0 when found; 1 when
// the head came with a wrong tail; kLinkNoReply when the limit was reached; kLinkCancelled or
// kLinkPortLost.
std::int32_t WaitEraseReply(LoaderState& state, std::uint32_t readLimit = wire::kEraseReplyReadLimit);

// Waits for the sync, acknowledges it and takes the ready byte; a ready byte that does not come
// within 100 ms means waiting for the next sync. 0 connected (handshakeDone set); 1 when the
// acknowledgement could not be written; kLinkCancelled or kLinkPortLost. Bytes other than "R" that
// come within those 100 ms (syncs sent before the acknowledgement arrived) are passed over.
std::uint8_t Connect(LoaderState& state);

// Writes the erase command (no ready poll before it) and returns WaitEraseReply's result.
std::int32_t SendEraseCommand(LoaderState& state, std::uint32_t readLimit = wire::kEraseReplyReadLimit);

// Erases the target. Returns the new eraseAcked: 1 acknowledged, 0 not (wrong reply or no reply
// within the limit); or kLinkCancelled / kLinkPortLost, which leave eraseAcked at 0.
std::uint8_t Erase(LoaderState& state, std::uint32_t readLimit = wire::kEraseReplyReadLimit);

// A read from the target that calls the wait hook between slices of at most 100 ms without
// changing what the read returns: bytes already waiting come back at once; otherwise it waits
// until all bytes have come or timeoutMs has passed. status is kLinkOk, kLinkCancelled or
// kLinkPortLost.
struct TargetRead {
    std::int32_t count = 0;
    std::uint8_t status = kLinkOk;
};
TargetRead ReadFromTarget(LoaderState& state, std::span<std::uint8_t> buffer, int timeoutMs);
// The same, but bytes already waiting do not end the read: it waits until the buffer is full or
// timeoutMs has passed.
TargetRead ReadAllFromTarget(LoaderState& state, std::span<std::uint8_t> buffer, int timeoutMs);
