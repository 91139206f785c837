#include "engine/WorkingFiles.h"

#include "engine/HexRecordScanner.h"
#include "engine/LocalTime.h"

#include <array>
#include <cstdio>

namespace {

constexpr std::size_t kImageLineLength = 33;
constexpr std::string_view kExtension = ".TMP";

// Creates the file under the plain name or the first free suffix. name holds the name tried
// first, and the one taken once created.
bool CreateWorkingFile(File& file, const std::string& folder, std::string_view prefix, std::string& name)
{
    const std::string plain = WorkingFileName(prefix);
    name = plain;
    for (int suffix = 0; suffix <= kLastWorkingFileSuffix; ++suffix) {
        const std::string candidate = suffix == 0 ? plain : SuffixedWorkingFileName(plain, suffix);
        switch (file.CreateNew(folder, candidate)) {
        case File::CreateResult::Created: name = candidate; return true;
        case File::CreateResult::NameTaken: continue;
        case File::CreateResult::Failed: return false;
        }
    }
    return false;
}

} // namespace

std::string WorkingFileName(std::string_view prefix, const std::tm& localTime)
{
    char time[16] {};
    char date[16] {};
    std::strftime(time, sizeof time, "%H%M%S", &localTime);
    std::strftime(date, sizeof date, "%m%d%y", &localTime);
    return std::string(prefix) + "T" + time + "D" + date + ".TMP";
}

std::string WorkingFileName(std::string_view prefix)
{
    return WorkingFileName(prefix, LocalTime(std::time(nullptr)));
}

std::int32_t ImageDataBytes(std::int32_t imageLength)
{
    return imageLength / static_cast<std::int32_t>(kImageLineLength) * 16;
}

std::string SuffixedWorkingFileName(const std::string& name, int suffix)
{
    const std::string tail = "_" + std::to_string(suffix);
    if (name.size() < kExtension.size()
        || name.compare(name.size() - kExtension.size(), kExtension.size(), kExtension) != 0)
        return name + tail;
    return name.substr(0, name.size() - kExtension.size()) + tail + std::string(kExtension);
}

void FormatImageByte(std::uint8_t byte, char text[2])
{
    char formatted[3];
    std::snprintf(formatted, sizeof formatted, "%2x", static_cast<unsigned>(byte));
    text[0] = formatted[0];
    text[1] = formatted[1];
}

std::uint8_t OpenWorkingFiles(LoaderState& state)
{
    // A repeated Start Loading (after a failed erase) must not leave the first attempt's files;
    // one that cannot be deleted would be lost track of.
    if (RemoveWorkingFiles(state) == File::RemoveResult::RemoveFailed)
        return 1;
    if (!CreateWorkingFile(state.expectedFile, state.workingFolder, kExpectedPrefix, state.expectedFileName))
        return 1;
    if (!CreateWorkingFile(state.readbackFile, state.workingFolder, kReadbackPrefix, state.readbackFileName)) {
        // Nothing deletes an expected image whose load never starts.
        static_cast<void>(RemoveWorkingFiles(state));
        return 1;
    }
    return 0;
}

float BuildExpectedImage(LoaderState& state)
{
    // Only the image written last counts: verification compares exactly that many characters.
    state.expectedLength = 0;
    for (;;) {
        const ScanResult result = ScanHexChar(state);
        if (result == ScanResult::EndOfFile)
            break;
        if (result == ScanResult::ReadFailed) {
            state.engineFault = EngineFault::HexReadFailed;
            break;
        }
        if (result != ScanResult::RecordReady)
            continue;
        std::array<char, kImageLineLength> line {};
        for (std::size_t i = 0; i < state.recordData.size(); ++i)
            FormatImageByte(state.recordData[i], &line[2 * i]);
        line.back() = '\n';
        if (!state.expectedFile.Write(std::string_view(line.data(), line.size())))
            state.engineFault = EngineFault::ImageWriteFailed;
        state.expectedLength += static_cast<std::int32_t>(line.size());
    }
    // A full disk often shows only when the buffer is written out.
    if (!state.expectedFile.Flush() && state.engineFault == EngineFault::None)
        state.engineFault = EngineFault::ImageWriteFailed;
    state.progressTotal = state.progressDone;
    state.lineLength = 0;
    state.colonCount = 0;
    state.progressDone = 0.0f;
    return state.progressTotal;
}

bool RewindWorkingFiles(LoaderState& state)
{
    if (state.expectedFile.Rewind() && state.readbackFile.Rewind())
        return true;
    state.engineFault = EngineFault::ImageWriteFailed;
    return false;
}

File::RemoveResult RemoveWorkingFiles(LoaderState& state)
{
    const File::RemoveResult expected = state.expectedFile.Remove();
    const File::RemoveResult readback = state.readbackFile.Remove();
    // The worse of the two: a file left on disk before a name taken by another file, before a
    // lost write of a file that is gone.
    constexpr File::RemoveResult kWorstFirst[]
        = { File::RemoveResult::RemoveFailed, File::RemoveResult::NotOurs, File::RemoveResult::CloseFailed };
    for (const File::RemoveResult result : kWorstFirst) {
        if (expected == result || readback == result)
            return result;
    }
    return File::RemoveResult::Removed;
}
