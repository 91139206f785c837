#include "engine/VerifyStep.h"

#include "engine/LoadStep.h"
#include "engine/Texts.h"
#include "engine/WorkingFiles.h"

#include <cmath>
#include <limits>

namespace {

// Whether the read-back character at this position (from 0) is image data, not the end marker.
bool IsReadBackData(const LoaderState& state, std::int32_t position)
{
    return state.readbackDataLength < 0 || position < state.readbackDataLength;
}

void FinishVerify(LoaderState& state)
{
    // Data the target sent beyond the expected image is no part of a good load either.
    if (state.readbackDataLength > state.expectedLength)
        state.mismatchCount += state.readbackDataLength - state.expectedLength;
    state.verifyDone = 1;
    state.progressDone = static_cast<float>(state.expectedLength);
    if (RemoveWorkingFiles(state) != File::RemoveResult::Removed)
        state.engineFault = EngineFault::WorkingFilesNotRemoved;
}

} // namespace

void VerifyStep(LoaderState& state)
{
    if (state.verifyRewound == 0) {
        // Without the images of a load there is nothing to compare, and no verdict to give.
        if (!state.expectedFile.IsOpen() || !state.readbackFile.IsOpen()) {
            state.engineFault = EngineFault::NoImages;
            state.verifyDone = 1;
            return;
        }
        // A read-back that never fully reached the disk would be compared as differences.
        if (!RewindWorkingFiles(state))
            return;
        state.verifyRewound = 1;
    }
    if (state.verifyDone != 0)
        return;
    if (state.verifyCount >= state.expectedLength) {
        FinishVerify(state);
        return;
    }

    std::uint8_t expected = 0;
    std::uint8_t readBack = 0;
    const File::ReadResult expectedRead = state.expectedFile.ReadByte(expected);
    const File::ReadResult readBackRead = state.readbackFile.ReadByte(readBack);
    // A working file that cannot be read gives no verdict at all.
    if (expectedRead == File::ReadResult::Error || readBackRead == File::ReadResult::Error) {
        state.engineFault = EngineFault::ImageWriteFailed;
        return;
    }
    const bool haveExpected = expectedRead == File::ReadResult::Byte;
    const bool haveReadBack = readBackRead == File::ReadResult::Byte && IsReadBackData(state, state.verifyCount);
    ++state.verifyCount;
    state.progressDone = static_cast<float>(state.verifyCount);
    if (!haveExpected || !haveReadBack || expected != readBack)
        ++state.mismatchCount;
    if (state.verifyCount >= state.expectedLength)
        FinishVerify(state);
}

void GetVerifyText(const LoaderState& state, std::string& text)
{
    if (state.phase == Phase::ReadingBack) {
        text = texts::kReadingNow;
        return;
    }
    if (state.phase != Phase::Verifying)
        return;
    if (state.verifyDone == 0) {
        text = texts::kVerifyingNow;
        return;
    }
    if (state.engineFault == EngineFault::NoImages) {
        text = texts::kNoImageToVerify;
        return;
    }
    text = state.mismatchCount == 0 ? std::string(texts::kAllRight)
                                    : std::to_string(state.mismatchCount) + std::string(texts::kErrorsSuffix);
}

std::int32_t ProgressPercent(float done, float total)
{
    if (total == 0.0f)
        return 0;
    const double percent = std::trunc(100.0 * static_cast<double>(done) / static_cast<double>(total));
    if (!(percent > std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    if (percent > std::numeric_limits<std::int32_t>::max())
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(percent);
}
