#include "engine/StartLoading.h"

#include "engine/WorkingFiles.h"
#include "protocol/TargetLink.h"

namespace {

StartOutcome EraseTarget(LoaderState& state, ReplyLimits eraseLimits)
{
    const EraseResult erase = Erase(state.link, eraseLimits);
    state.eraseAcked = erase == EraseResult::Acknowledged ? 1 : 0;
    switch (erase) {
    case EraseResult::Acknowledged: return StartOutcome::Started;
    case EraseResult::Refused: return StartOutcome::EraseRefused;
    case EraseResult::NoReply: return StartOutcome::EraseNoReply;
    case EraseResult::TargetRestarted: return StartOutcome::TargetRestarted;
    case EraseResult::Cancelled: return StartOutcome::Cancelled;
    case EraseResult::PortLost: return StartOutcome::PortLost;
    }
    return StartOutcome::EraseRefused;
}

// Working files of a load that never starts would be left behind.
void DropWorkingFiles(LoaderState& state)
{
    if (RemoveWorkingFiles(state) == File::RemoveResult::RemoveFailed)
        state.engineFault = EngineFault::WorkingFilesNotRemoved;
}

} // namespace

StartOutcome PrepareImages(LoaderState& state, HexCheckResult& hexCheck, HexSource source)
{
    // A new load starts from a clean scanner and makes any earlier verdict void.
    ResetLoadFields(state);
    ResetVerifyFields(state);
    if (source == HexSource::Reread) {
        // The file may have changed since it was chosen: what is loaded is what is on disk now,
        // checked once more, and then held as it is until the verification.
        HexText current;
        hexCheck = ReadAndCheckHexFile(state.hexFile.Path(), current);
        if (!hexCheck.ok)
            return StartOutcome::HexRefused;
        state.hexFile = std::move(current);
    } else if (!state.hexFile.Rewind()) {
        return StartOutcome::ImageFailed;
    }
    if (OpenWorkingFiles(state) != 0)
        return StartOutcome::TmpFileFailed;
    BuildExpectedImage(state);
    if (state.engineFault != EngineFault::None || !state.hexFile.Rewind()) {
        DropWorkingFiles(state);
        return StartOutcome::ImageFailed;
    }
    return StartOutcome::Started;
}

StartOutcome PrepareAndErase(LoaderState& state, HexCheckResult& hexCheck, ReplyLimits eraseLimits, HexSource source)
{
    if (const StartOutcome prepared = PrepareImages(state, hexCheck, source); prepared != StartOutcome::Started)
        return prepared;
    const StartOutcome erased = EraseTarget(state, eraseLimits);
    if (erased != StartOutcome::Started)
        DropWorkingFiles(state);
    return erased;
}
