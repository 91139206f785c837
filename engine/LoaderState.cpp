/*
 * Resets the loader's shared state for a new run and opens its serial port. ResetLoadFields and
 * ResetVerifyFields put the load and verify fields back to their starting values. Each InitLoader
 * variant goes through SetUpPort, which resets the load fields, clears the handshake, closes and
 * recreates the port, then opens it and applies the wire settings.
 */
#include "engine/LoaderState.h"

#include "protocol/WireCatalogue.h"
#include "serial/PortText.h"

#include <algorithm>

void ResetLoadFields(LoaderState& state)
{
    state.phase = Phase::Loading;
    state.lineLength = 0;
    state.colonCount = 0;
    state.progressDone = 0.0f;
    // loadActive and stepReady start at 1 so LoadStep can run, but no frame goes out until
    // eraseAcked and handshakeDone become 1.
    state.loadActive = 1;
    state.stepReady = 1;
    state.eraseAcked = 0;
    state.loadFinished = 0;
    state.pendingSend = PendingSend::None;
    state.linkFault = LinkStop::None;
    state.engineFault = EngineFault::None;
    // The transmit frame starts with the record word already in place.
    std::copy(wire::kRecordWord.begin(), wire::kRecordWord.end(), state.link.txFrame.begin());
}

void ResetVerifyFields(LoaderState& state)
{
    state.readRequested = 0;
    state.startSeen = 0;
    state.endSeen = 0;
    state.verifyRewound = 0;
    state.verifyDone = 0;
    state.verifyCount = 0;
    state.mismatchCount = 0;
    state.readHead = 0;
    state.readTail = 0;
    state.readColumn = 0;
    state.markerWindow = {};
    state.readbackBytes = 0;
    state.lastByteChars = {};
    state.pendingDataLength = -1;
    state.readbackDataLength = -1;
}

PortOutcome InitLoader(LoaderState& state)
{
    // Without a port name, COM1 is used.
    return InitLoader(state, "COM1");
}

namespace {

template <typename OpenPort> PortOutcome SetUpPort(LoaderState& state, OpenPort open)
{
    ResetLoadFields(state);
    state.handshakeDone = 0;
    // The earlier port would otherwise hold the exclusive lock this open needs.
    state.link.port.Close();
    // Prepares nothing that can fail: the descriptor or handle comes with Open.
    state.link.port.Create();
    // A failed open or setup returns with the load fields already reset and handshakeDone at 0.
    if (!open(state.link.port))
        return PortOutcome::OpenFailed;
    if (!state.link.port.Setup(wire::kBaudRate, wire::kParityNone, wire::kOneStopBit))
        return PortOutcome::SetupFailed;
    return PortOutcome::Ok;
}

} // namespace

PortOutcome InitLoader(LoaderState& state, const std::string& portText)
{
    return SetUpPort(state, [&portText](CComPort& port) {
        const std::string path = PortPathFromCommandLine(portText);
        // An empty path from PortPathFromCommandLine makes the open use Open(0).
        return path.empty() ? port.Open(0) : port.Open(path);
    });
}

PortOutcome InitLoader(LoaderState& state, std::shared_ptr<MemoryLine> line, const std::string& name)
{
    return SetUpPort(state, [&line, &name](CComPort& port) { return port.Open(std::move(line), name); });
}
