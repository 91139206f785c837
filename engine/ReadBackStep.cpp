#include "engine/ReadBackStep.h"

#include "engine/WorkingFiles.h"
#include "protocol/TargetLink.h"

#include <algorithm>

namespace {

bool WindowHolds(const LoaderState& state, std::string_view marker)
{
    return std::equal(state.markerWindow.begin(), state.markerWindow.end(), marker.begin());
}

bool RequestImage(LoaderState& state)
{
    ReadyResult ready = ReadyResult::NotReady;
    while ((ready = WaitReady(state.link)) != ReadyResult::Ready) {
        if (ready != ReadyResult::NotReady) {
            state.linkFault = StopOf(ready);
            return false;
        }
    }
    (void)state.link.port.Write(wire::AsBytes(wire::kReadRequest));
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
    if (WindowHolds(state, wire::kReadBackEnd))
        state.endSeen = 1;
    WriteImageByte(state, byte);
}

} // namespace

void ReadBackStep(LoaderState& state)
{
    state.linkFault = LinkStop::None;
    if (state.readRequested == 0 && !RequestImage(state))
        return;

    std::array<std::uint8_t, wire::kReadBackReceiveBytes> received {};
    const TargetRead read = ReadFromTarget(state.link, received, wire::kReadBackReceiveMs);
    state.linkFault = read.stop;
    if (read.count <= 0)
        return;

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
