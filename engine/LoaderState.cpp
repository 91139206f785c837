#include "engine/LoaderState.h"

#include "protocol/WireCatalogue.h"
#include "serial/PortText.h"

#include <algorithm>

namespace {

void ResetLoadFields(LoaderState& state)
{
    state.lineLength = 0;
    state.colonCount = 0;
    state.progressDone = 0.0f;
    state.loadActive = 1;
    state.handshakeDone = 0;
    state.stepReady = 1;
    state.eraseAcked = 0;
    state.pendingSend = PendingSend::None;
    state.linkFault = 0;
    std::copy(wire::kRecordWord.begin(), wire::kRecordWord.end(), state.txFrame.begin());
}

} // namespace

std::uint8_t InitLoader(LoaderState& state)
{
    return InitLoader(state, "COM1");
}

std::uint8_t InitLoader(LoaderState& state, const std::string& portText)
{
    ResetLoadFields(state);
    if (!state.port.Create())
        return kInitCreateFailed;
    const std::string path = PortPathFromText(portText);
    const bool opened = path.empty() ? state.port.Open(0) : state.port.Open(path);
    if (!opened)
        return kInitOpenFailed;
    if (!state.port.Setup(wire::kBaudRate, wire::kParityNone, wire::kOneStopBit))
        return kInitSetupFailed;
    return kInitOk;
}
