/*
 * Turns a SimReport into JSON text or a raw image and writes either one to a file. ToJson builds
 * the text by hand: counters, then recordNumbers as an array, then records as an object keyed by
 * record number, each record's 16 bytes written as lowercase hex. Image joins the stored records
 * in map order, which is ascending record number.
 */
#include "sim/SimReport.h"

#include <fstream>
#include <string_view>

namespace sim {
namespace {

// Writes the high nibble first, so 0xA3 becomes "a3".
void AppendHex(std::string& out, std::uint8_t byte)
{
    static constexpr std::string_view kDigits = "0123456789abcdef";
    out += kDigits[byte >> 4];
    out += kDigits[byte & 0x0F];
}

// Every field ends with a comma; this is valid JSON only because recordNumbers and records always
// follow.
void AppendField(std::string& out, std::string_view name, std::uint64_t value)
{
    out += "  \"";
    out += name;
    out += "\": ";
    out += std::to_string(value);
    out += ",\n";
}

bool WriteFile(const std::string& path, std::string_view bytes)
{
    // trunc replaces any earlier file, and binary keeps the image bytes unchanged.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file)
        return false;
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    file.close();
    // Checking the state after close catches failed writes and flushes, not only a failed open.
    return !file.fail();
}

} // namespace

std::vector<std::uint8_t> SimReport::Image() const
{
    std::vector<std::uint8_t> image;
    // Each record holds 16 bytes, so this reserve is exact.
    image.reserve(records.size() * 16);
    for (const auto& [number, data] : records)
        image.insert(image.end(), data.begin(), data.end());
    return image;
}

std::string SimReport::ToJson() const
{
    std::string out = "{\n";
    AppendField(out, "powerUps", static_cast<std::uint64_t>(powerUps));
    AppendField(out, "syncsSent", static_cast<std::uint64_t>(syncsSent));
    AppendField(out, "acknowledgements", static_cast<std::uint64_t>(acknowledgements));
    AppendField(out, "readyBytesSent", static_cast<std::uint64_t>(readyBytesSent));
    AppendField(out, "eraseCommands", static_cast<std::uint64_t>(eraseCommands));
    AppendField(out, "framesReceived", static_cast<std::uint64_t>(framesReceived));
    AppendField(out, "endOfLoadWords", static_cast<std::uint64_t>(endOfLoadWords));
    AppendField(out, "readRequests", static_cast<std::uint64_t>(readRequests));
    AppendField(out, "bytesReceived", bytesReceived);
    AppendField(out, "adapterPackets", static_cast<std::uint64_t>(adapterPackets));
    AppendField(out, "adapterLatencyMs", static_cast<std::uint64_t>(adapterLatencyMs));

    out += "  \"recordNumbers\": [";
    for (std::size_t i = 0; i < recordNumbers.size(); ++i) {
        if (i > 0)
            out += ", ";
        out += std::to_string(recordNumbers[i]);
    }
    out += "],\n";

    out += "  \"records\": {";
    bool first = true;
    for (const auto& [number, data] : records) {
        out += first ? "\n" : ",\n";
        first = false;
        out += "    \"" + std::to_string(number) + "\": \"";
        for (const std::uint8_t byte : data)
            AppendHex(out, byte);
        out += "\"";
    }
    // An empty map gives "{}" on the same line; otherwise the closing brace goes on an indented
    // line of its own.
    out += first ? "}\n" : "\n  }\n";
    out += "}\n";
    return out;
}

bool WriteReportJson(const SimReport& report, const std::string& path)
{
    return WriteFile(path, report.ToJson());
}

bool WriteImage(const SimReport& report, const std::string& path)
{
    const std::vector<std::uint8_t> image = report.Image();
    return WriteFile(path, std::string_view(reinterpret_cast<const char*>(image.data()), image.size()));
}

} // namespace sim
