#include "engine/ReadBackStep.h"

#include "engine/WorkingFiles.h"
#include "protocol/TargetLink.h"

#include <algorithm>

namespace {

bool WindowHolds(const LoaderState& state, std::string_view marker)
{
    return std::equal(state.markerWindow.begin(), state.markerWindow.end(), marker.begin());
}

bool AwaitReady(LoaderState& state)
{
    for (;;) {
        const ReadyResult ready = WaitReady(state.link);
        if (ready == ReadyResult::Ready)
            return true;
        if (ready != ReadyResult::NotReady) {
            state.linkFault = StopOf(ready);
            return false;
        }
    }
}

// The request goes out after a ready byte. Right after the handshake the target's ready byte has
// been read already, and it takes the request as it would take the erase.
bool RequestImage(LoaderState& state)
{
    if (!state.link.readyTaken && !AwaitReady(state))
        return false;
    (void)state.link.port.Write(wire::AsBytes(wire::kReadRequest));
    state.link.readyTaken = false;
    state.readRequested = 1;
    return true;
}

void WriteImageByte(LoaderState& state, std::uint8_t byte)
{
    char text[3];
    FormatImageByte(byte, text);
    std::size_t length = 2;
    if (++state.readColumn == 16) {
        state.readColumn = 0;
        text[length++] = '\n';
    }
    if (!state.readbackFile.Write(std::string_view(text, length)))
        state.engineFault = EngineFault::ImageWriteFailed;
    state.progressDone += static_cast<float>(length);
    ++state.readbackBytes;
    std::shift_left(state.lastByteChars.begin(), state.lastByteChars.end(), 1);
    state.lastByteChars.back() = static_cast<std::uint8_t>(length);
}

// Characters of the read-back image before the four bytes just written.
std::int32_t CharsBeforeLastFour(const LoaderState& state)
{
    std::int32_t markerChars = 0;
    for (const std::uint8_t chars : state.lastByteChars)
        markerChars += chars;
    return static_cast<std::int32_t>(state.progressDone) - markerChars;
}

void EndReadBack(LoaderState& state, std::int32_t dataLength)
{
    state.endSeen = 1;
    state.readbackDataLength = dataLength;
}

void Consume(LoaderState& state, std::uint8_t byte)
{
    std::shift_left(state.markerWindow.begin(), state.markerWindow.end(), 1);
    state.markerWindow.back() = byte;
    if (state.startSeen == 0) {
        if (WindowHolds(state, wire::kReadBackStart))
            state.startSeen = 1;
        return;
    }
    if (state.endSeen != 0)
        return;
    WriteImageByte(state, byte);
    if (!WindowHolds(state, wire::kReadBackEnd))
        return;
    const std::int32_t dataBytes = state.readbackBytes - static_cast<std::int32_t>(wire::kReadBackEnd.size());
    if (dataBytes >= ImageDataBytes(state.expectedLength))
        EndReadBack(state, CharsBeforeLastFour(state));
    else
        state.pendingDataLength = CharsBeforeLastFour(state);
}

// A receive waits until all the bytes it asks for have come, or for its whole time: near the end of
// the image it asks for no more than the image and its end marker still owe.
std::size_t BytesToAskFor(const LoaderState& state)
{
    const std::size_t most = wire::kReadBackReceiveBytes;
    if (state.startSeen == 0 || state.expectedLength <= 0)
        return most;
    const std::int32_t due = ImageDataBytes(state.expectedLength) + static_cast<std::int32_t>(wire::kReadBackEnd.size())
        - state.readbackBytes;
    if (due <= 0)
        return most;
    return std::min(most, static_cast<std::size_t>(due));
}

} // namespace

void ReadBackStep(LoaderState& state)
{
    state.linkFault = LinkStop::None;
    if (state.readRequested == 0 && !RequestImage(state))
        return;

    std::array<std::uint8_t, wire::kReadBackReceiveBytes> received {};
    const TargetRead read
        = ReadFromTarget(state.link, std::span(received).first(BytesToAskFor(state)), wire::kReadBackReceiveMs);
    state.linkFault = read.stop;
    if (read.count <= 0) {
        // Silence after a marker inside the image: the image really ended there, short.
        if (read.stop == LinkStop::None && state.pendingDataLength >= 0)
            EndReadBack(state, state.pendingDataLength);
        return;
    }

    const auto ringSize = static_cast<std::int32_t>(state.readRing.size());
    for (std::int32_t i = 0; i < read.count; ++i) {
        state.readRing[static_cast<std::size_t>(state.readHead)] = received[static_cast<std::size_t>(i)];
        state.readHead = (state.readHead + 1) % ringSize;
    }
    while (state.readTail != state.readHead) {
        Consume(state, state.readRing[static_cast<std::size_t>(state.readTail)]);
        state.readTail = (state.readTail + 1) % ringSize;
    }
}
