#include "engine/WorkingFiles.h"

#include "engine/HexRecordScanner.h"

#include <array>
#include <cstdio>

namespace {

constexpr std::size_t kImageLineLength = 33;

void RemoveFile(File& file)
{
    if (!file.IsOpen())
        return;
    const std::string path = file.Path();
    file.Close();
    std::remove(path.c_str());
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
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    return WorkingFileName(prefix, local);
}

std::int32_t ImageDataBytes(std::int32_t imageLength)
{
    return imageLength / static_cast<std::int32_t>(kImageLineLength) * 16;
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
    // A repeated Start Loading (after a failed erase) must not leave the first attempt's files.
    RemoveWorkingFiles(state);
    state.expectedFileName = WorkingFileName(kExpectedPrefix);
    state.readbackFileName = WorkingFileName(kReadbackPrefix);
    if (!state.expectedFile.Open(state.expectedFileName, "w+b"))
        return 1;
    if (!state.readbackFile.Open(state.readbackFileName, "w+b")) {
        // Nothing deletes an expected image whose load never starts.
        RemoveWorkingFiles(state);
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
    state.progressTotal = state.progressDone;
    state.lineLength = 0;
    state.colonCount = 0;
    state.progressDone = 0.0f;
    return state.progressTotal;
}

void RemoveWorkingFiles(LoaderState& state)
{
    RemoveFile(state.expectedFile);
    RemoveFile(state.readbackFile);
}
