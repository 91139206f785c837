#include "engine/BoardRecord.h"

#include "engine/ExitCode.h"

#include <cstdio>

namespace {

// The length of the UTF-8 sequence that starts the text, or 0 when it starts with no valid one.
std::size_t Utf8Length(std::string_view text)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    // The text must not be empty; JsonString calls this only while text remains.
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    std::uint32_t lowest = 0;
    // 0xC0 and 0xC1 are left out because they could only start an overlong two-byte form; leads
    // above 0xF4 would exceed U+10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        lowest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        lowest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        lowest = 0x10000;
    } else {
        return 0;
    }
    if (text.size() < length)
        return 0;
    // 0x7F >> length keeps the lead's payload bits: for length 3, 0x7F >> 3 is 0x0F, the four x
    // bits of 1110xxxx.
    std::uint32_t code = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (byte(i) & 0x3F);
    }
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    // Rejects overlong forms, such as E0 80 80, which decodes to 0, below 0x800. It also rejects
    // values past U+10FFFF and the UTF-16 surrogate range.
    return code < lowest || code > 0x10FFFF || surrogate ? 0 : length;
}

void AppendEscape(std::string& out, unsigned char byte)
{
    char escape[8];
    std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(byte));
    out += escape;
}

std::string Seconds(double seconds)
{
    char text[32];
    // Three decimals, so 1.5 becomes "1.500".
    std::snprintf(text, sizeof text, "%.3f", seconds);
    return text;
}

} // namespace

std::string_view OutcomeWord(BoardOutcome outcome)
{
    switch (outcome) {
    case BoardOutcome::Passed: return "passed";
    case BoardOutcome::Loaded: return "loaded";
    case BoardOutcome::Differences: return "differences";
    case BoardOutcome::HexRefused: return "hex-refused";
    case BoardOutcome::PortFailed: return "port-failed";
    case BoardOutcome::NoSync: return "no-sync";
    case BoardOutcome::AcknowledgementFailed: return "ack-failed";
    case BoardOutcome::EraseFailed: return "erase-failed";
    case BoardOutcome::EraseNoReply: return "erase-no-reply";
    case BoardOutcome::TargetRestarted: return "target-restarted";
    case BoardOutcome::NoReply: return "no-reply";
    case BoardOutcome::PortGone: return "port-gone";
    case BoardOutcome::DiskFailed: return "disk-failed";
    case BoardOutcome::Cancelled: return "cancelled";
    case BoardOutcome::Interrupted: return "interrupted";
    }
    // Reached only for a value outside the listed enumerators.
    return "unknown";
}

int OutcomeExitCode(BoardOutcome outcome)
{
    switch (outcome) {
    case BoardOutcome::Passed:
    case BoardOutcome::Loaded: return kExitLoaded;
    case BoardOutcome::Differences: return kExitVerifyFailed;
    case BoardOutcome::HexRefused: return kExitUsage;
    case BoardOutcome::PortFailed: return kExitPort;
    case BoardOutcome::NoSync:
    case BoardOutcome::AcknowledgementFailed:
    case BoardOutcome::EraseFailed:
    case BoardOutcome::EraseNoReply:
    case BoardOutcome::TargetRestarted:
    case BoardOutcome::NoReply:
    case BoardOutcome::PortGone:
    case BoardOutcome::Cancelled: return kExitTarget;
    case BoardOutcome::DiskFailed: return kExitWorkingFiles;
    case BoardOutcome::Interrupted: return kExitInterrupted;
    }
    return kExitTarget;
}

std::string UtcTimeText(std::chrono::system_clock::time_point time)
{
    using namespace std::chrono;
    // Flooring before splitting keeps the time of day nonnegative, even for a time before the
    // epoch, and drops anything finer than a millisecond.
    const auto milliseconds = floor<std::chrono::milliseconds>(time);
    const auto day = floor<days>(milliseconds);
    const year_month_day date(day);
    // The time since midnight; at millisecond precision its subseconds give the three digits after
    // the point.
    const hh_mm_ss clock(milliseconds - day);
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(date.year()),
        static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), static_cast<int>(clock.hours().count()),
        static_cast<int>(clock.minutes().count()), static_cast<int>(clock.seconds().count()),
        static_cast<int>(clock.subseconds().count()));
    return text;
}

std::string JsonString(std::string_view text)
{
    std::string out = "\"";
    while (!text.empty()) {
        const auto byte = static_cast<unsigned char>(text.front());
        std::size_t taken = 1;
        if (byte == '"' || byte == '\\') {
            out += '\\';
            out += static_cast<char>(byte);
        } else if (byte == '\n') {
            out += "\\n";
        } else if (byte == '\t') {
            out += "\\t";
        } else if (byte == '\r') {
            out += "\\r";
        } else if (byte < 0x20 || byte == 0x7F) {
            AppendEscape(out, byte);
        } else if (byte < 0x80) {
            out += static_cast<char>(byte);
        } else if (const std::size_t length = Utf8Length(text); length > 0) {
            out.append(text.substr(0, length));
            taken = length;
        } else {
            AppendEscape(out, byte);
        }
        text.remove_prefix(taken);
    }
    return out + "\"";
}

std::string BoardLogLine(const BoardRecord& record)
{
    std::string line = "{";
    const auto field = [&line](std::string_view name, const std::string& value) {
        // line holds only "{" until the first field, so a comma goes before every field but the
        // first.
        if (line.size() > 1)
            line += ",";
        line += "\"" + std::string(name) + "\":" + value;
    };
    field("time", JsonString(UtcTimeText(record.time)));
    field("host", JsonString(record.host));
    field("program", JsonString(record.program));
    field("version", JsonString(record.version));
    field("port", JsonString(record.port));
    field("portName", JsonString(record.portName));
    field("hexFile", JsonString(record.hexFile));
    field("hexSha256", JsonString(record.hexSha256));
    field("records", std::to_string(record.records));
    field("outcome", JsonString(OutcomeWord(record.outcome)));
    field("differences", std::to_string(record.differences));
    field("exitCode", std::to_string(record.exitCode));
    const RoundTimes& s = record.seconds;
    // The stage times are written as a nested object of bare numbers, not through JsonString.
    field("seconds",
        "{\"powerUp\":" + Seconds(s.powerUp) + ",\"erase\":" + Seconds(s.erase) + ",\"load\":" + Seconds(s.load)
            + ",\"readBack\":" + Seconds(s.readBack) + ",\"verify\":" + Seconds(s.verify) + "}");
    return line + "}\n";
}
