#include "engine/StartLoading.h"

#include "engine/WorkingFiles.h"
#include "protocol/TargetLink.h"

StartLoadOutcome StartLoading(LoaderState& state, std::uint32_t eraseReadLimit)
{
    StartLoadOutcome outcome;
    // The file may have changed since it was chosen.
    outcome.hexCheck = CheckHexFile(state.hexFile);
    if (!outcome.hexCheck.ok) {
        outcome.result = StartLoadResult::HexRefused;
        return outcome;
    }
    if (OpenWorkingFiles(state) != 0) {
        outcome.result = StartLoadResult::TmpFileFailed;
        return outcome;
    }
    // A pass starts from a clean scanner, also after an earlier attempt stopped half-way.
    state.lineLength = 0;
    state.colonCount = 0;
    state.progressDone = 0.0f;
    state.pendingSend = PendingSend::None;
    state.engineFault = EngineFault::None;
    BuildExpectedImage(state);
    if (state.engineFault != EngineFault::None || !state.hexFile.Rewind()) {
        outcome.result = StartLoadResult::ImageFailed;
        return outcome;
    }
    switch (Erase(state, eraseReadLimit)) {
    case 1: outcome.result = StartLoadResult::Started; break;
    case kLinkCancelled: outcome.result = StartLoadResult::Cancelled; break;
    case kLinkPortLost: outcome.result = StartLoadResult::PortLost; break;
    default: outcome.result = StartLoadResult::EraseFailed; break;
    }
    return outcome;
}
