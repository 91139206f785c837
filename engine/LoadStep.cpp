#include "engine/LoadStep.h"

#include "engine/HexRecordScanner.h"
#include "engine/ReadBackStep.h"
#include "engine/Texts.h"
#include "engine/VerifyStep.h"
#include "protocol/TargetLink.h"

#include <algorithm>
#include <cstring>

namespace {

void PutWord(LoaderState& state, std::string_view word)
{
    std::copy(word.begin(), word.end(), state.link.txFrame.begin());
}

SendResult SendEndOfLoad(LoaderState& state)
{
    PutWord(state, wire::kEndOfLoadWord);
    return SendVerified(state.link, std::span(state.link.txFrame).first(wire::kWordLength));
}

void FillRecordFrame(LoaderState& state)
{
    // The record number goes out as the float's bytes in memory: little-endian on this platform.
    std::memcpy(state.link.txFrame.data() + wire::kRecordNumberOffset, &state.progressDone, sizeof state.progressDone);
    std::copy(state.recordData.begin(), state.recordData.end(), state.link.txFrame.begin() + wire::kRecordDataOffset);
}

// Sends what is due now: a frame left over from a cut-short exchange, or what the next HEX
// character completes.
void SendNext(LoaderState& state)
{
    PendingSend due = state.pendingSend;
    if (due == PendingSend::None) {
        switch (ScanHexChar(state)) {
        case ScanResult::NoRecord: return;
        case ScanResult::ReadFailed: state.engineFault = EngineFault::HexReadFailed; return;
        case ScanResult::RecordReady:
            FillRecordFrame(state);
            due = PendingSend::Record;
            break;
        case ScanResult::EndOfFile: due = PendingSend::EndOfLoad; break;
        }
    }
    const SendResult sent
        = due == PendingSend::Record ? SendRecordFrame(state.link, state.link.txFrame) : SendEndOfLoad(state);
    if (sent != SendResult::Echoed) {
        state.pendingSend = due;
        state.linkFault = StopOf(sent);
        return;
    }
    state.pendingSend = PendingSend::None;
    // The load counts as ended only once the target echoed the end-of-load word.
    if (due == PendingSend::EndOfLoad)
        state.loadActive = 0;
}

} // namespace

void SetPhase(LoaderState& state, Phase phase)
{
    state.phase = phase;
    state.progressDone = 0.0f;
    state.progressTotal = static_cast<float>(state.expectedLength);
}

void LoadStep(LoaderState& state)
{
    if (state.stepReady == 0)
        return;
    PutWord(state, wire::kRecordWord);
    if (state.loadActive != 1 || state.handshakeDone != 1 || state.eraseAcked != 1)
        return;
    if (state.engineFault != EngineFault::None)
        return;
    state.stepReady = 0;
    state.linkFault = LinkStop::None;
    SendNext(state);
    state.activityText = texts::kLoading;
    state.stepReady = 1;
}

void IdleStep(LoaderState& state)
{
    // One phase per call: verification begins with the call after the one that saw the end marker.
    switch (state.phase) {
    case Phase::Loading: LoadStep(state); break;
    case Phase::ReadingBack:
        state.activityText = texts::kReading;
        ReadBackStep(state);
        if (state.startSeen == 1 && state.endSeen == 1)
            SetPhase(state, Phase::Verifying);
        break;
    case Phase::Verifying:
        state.activityText = texts::kVerifying;
        VerifyStep(state);
        break;
    }
}
