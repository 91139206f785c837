/*
 * Parses the simulator's arguments against one table of options, and prints the help from that
 * same table. Each entry pairs a name with a placeholder and help text, and has a captureless
 * function that checks the value and stores it in a CommandLine. ParseCommandLine walks the
 * arguments in order and stops at the first error. UsageText lists the entries in table order.
 */
#include "sim/SimCommandLine.h"

#include <array>
#include <charconv>
#include <climits>
#include <cstdint>
#include <limits>

namespace sim {
namespace {

// These are upper bounds for the options that use them: an hour in milliseconds, a count, and a
// rate.
constexpr long kMaxMs = 3'600'000;
constexpr long kMaxCount = 1'000'000;
constexpr long kMaxBaud = 4'000'000;

// Parses the whole text as a base-10 integer in [min, max], then stores it in `field`. Each
// caller's max fits its field's type, for example UINT32_MAX for the uint32_t seed, so the cast
// cannot wrap.
template <typename Field>
bool SetNumber(std::string_view text, long long min, long long max, Field& field, std::string& why)
{
    long long value = 0;
    // from_chars takes a leading '-' but no '+' or spaces, and an overflowing value gives
    // result_out_of_range, which counts as an error.
    const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Trailing characters fail too: "12ms" stops at 'm', so `end` misses the text's end. The
    // message then reads "expected a whole number from 0 to 3600000, got '12ms'".
    if (status != std::errc() || end != text.data() + text.size() || value < min || value > max) {
        why = "expected a whole number from " + std::to_string(min) + " to " + std::to_string(max) + ", got '"
            + std::string(text) + "'";
        return false;
    }
    field = static_cast<Field>(value);
    return true;
}

// The only check is that the value is not empty: "--report=" fails with "expected a path", and
// nothing is checked about the file itself.
bool SetText(std::string_view text, std::string& field, std::string& why)
{
    if (text.empty()) {
        why = "expected a path";
        return false;
    }
    field = std::string(text);
    return true;
}

// An entry with an empty placeholder is a flag. The parser then refuses "=value" and takes no next
// argument, and the help shows no placeholder.
struct OptionEntry {
    std::string_view name;
    std::string_view value; // placeholder shown in the help; empty for a flag
    std::string_view help;
    // Captureless lambdas convert to this plain function pointer, which lets the table stay
    // constexpr.
    bool (*apply)(CommandLine&, std::string_view, std::string&);
};

using L = CommandLine;
using V = std::string_view;
using E = std::string;

// The order of this table is the order of the --help lines. Every name is different, so a name
// matches at most one entry.
constexpr std::array kOptions {
    OptionEntry { "port", "PATH", "open this serial device instead of making a pseudo-terminal",
        [](L& c, V v, E& e) { return SetText(v, c.options.devicePath, e); } },
    OptionEntry { "baud", "N", "pace the line both ways at N baud, 10 bits per byte (default 0: as fast as possible)",
        [](L& c, V v, E& e) { return SetNumber(v, 0, kMaxBaud, c.options.baud, e); } },
    OptionEntry { "wait-power-up", "", "stay silent until SIGUSR1 or a line on standard input",
        [](L& c, V, E&) {
            c.options.waitForPowerUp = true;
            return true;
        } },
    OptionEntry { "power-up-delay", "MS", "otherwise power up MS milliseconds after start (default 0)",
        [](L& c, V v, E& e) { return SetNumber(v, 0, kMaxMs, c.options.powerUpDelayMs, e); } },
    OptionEntry { "boards", "N",
        "power up N boards one after the other: each once the line was quiet for --board-change (default 1)",
        [](L& c, V v, E& e) { return SetNumber(v, 1, kMaxCount, c.options.boards, e); } },
    OptionEntry { "board-change", "MS", "how long the line stays quiet before the next board powers up (default 300)",
        [](L& c, V v, E& e) { return SetNumber(v, 1, kMaxMs, c.options.boardChangeMs, e); } },
    OptionEntry { "faulty-board", "K", "the fault options apply to the K-th board only (default: every board)",
        [](L& c, V v, E& e) { return SetNumber(v, 1, kMaxCount, c.options.faultyBoard, e); } },
    OptionEntry { "sync-interval", "MS", "repeat the sync every MS milliseconds until acknowledged (default 500)",
        [](L& c, V v, E& e) { return SetNumber(v, 1, kMaxMs, c.options.syncIntervalMs, e); } },
    OptionEntry { "erase-delay", "MS", "time the erase takes (default 200)",
        [](L& c, V v, E& e) { return SetNumber(v, 0, kMaxMs, c.options.eraseDelayMs, e); } },
    OptionEntry { "seed", "N", "seed for noise, stray bytes and chunk sizes (default 1)",
        [](L& c, V v, E& e) { return SetNumber(v, 0, UINT32_MAX, c.options.seed, e); } },
    OptionEntry { "noise", "N", "send N random bytes once before the first sync",
        [](L& c, V v, E& e) { return SetNumber(v, 0, kMaxCount, c.options.faults.noiseBytesBeforeSync, e); } },
    OptionEntry { "late-ready", "N", "answer the first N acknowledgements late, then sync again",
        [](L& c, V v, E& e) { return SetNumber(v, 0, kMaxCount, c.options.faults.lateReadyCount, e); } },
    OptionEntry { "late-ready-ms", "MS", "how late such a ready byte comes (default 300)",
        [](L& c, V v, E& e) { return SetNumber(v, 0, kMaxMs, c.options.faults.lateReadyMs, e); } },
    OptionEntry { "corrupt-echo", "K", "change one byte in the echo of the K-th frame received (resends count)",
        [](L& c, V v, E& e) { return SetNumber(v, 0, INT_MAX, c.options.faults.corruptEchoFrame, e); } },
    OptionEntry { "corrupt-echo-offset", "N", "offset 0..23 of that byte in the echo (default 10)",
        [](L& c, V v, E& e) { return SetNumber(v, 0, 23, c.options.faults.corruptEchoOffset, e); } },
    OptionEntry { "short-echo", "K", "cut the echo of the K-th frame received short",
        [](L& c, V v, E& e) { return SetNumber(v, 0, INT_MAX, c.options.faults.shortEchoFrame, e); } },
    OptionEntry { "short-echo-bytes", "N", "bytes 0..23 left in that echo (default 12)",
        [](L& c, V v, E& e) { return SetNumber(v, 0, 23, c.options.faults.shortEchoBytes, e); } },
    OptionEntry { "short-echo-ready-ms", "MS", "delay of the ready byte after that echo (default 5300)",
        [](L& c, V v, E& e) { return SetNumber(v, 0, kMaxMs, c.options.faults.shortEchoReadyDelayMs, e); } },
    OptionEntry { "wrong-erase-reply", "", "answer the erase with \"$*#ERR\" instead of \"$*#EOK\"",
        [](L& c, V, E&) {
            c.options.faults.wrongEraseReply = true;
            return true;
        } },
    OptionEntry { "no-erase-reply", "", "never finish the erase: no reply, no ready byte, silent from then on",
        [](L& c, V, E&) {
            c.options.faults.noEraseReply = true;
            return true;
        } },
    OptionEntry { "restart-on-erase", "N",
        "restart on the first N erase commands: no reply, sync again until acknowledged anew",
        [](L& c, V v, E& e) { return SetNumber(v, 0, kMaxCount, c.options.faults.restartOnEraseCount, e); } },
    OptionEntry { "stray-before-erase", "N", "send N bytes without '$' before the erase reply",
        [](L& c, V v, E& e) { return SetNumber(v, 0, kMaxCount, c.options.faults.strayBytesBeforeEraseReply, e); } },
    OptionEntry { "stop-after", "K", "go silent for good on receiving the K-th frame",
        [](L& c, V v, E& e) { return SetNumber(v, 0, INT_MAX, c.options.faults.stopAfterFrames, e); } },
    OptionEntry { "corrupt-readback", "N", "xor the image byte at offset N with 0x11 in the read-back",
        [](L& c, V v, E& e) { return SetNumber(v, 0, LONG_MAX, c.options.faults.corruptReadBackOffset, e); } },
    OptionEntry { "drop-readback", "N", "leave the image byte at offset N out of the read-back",
        [](L& c, V v, E& e) { return SetNumber(v, 0, LONG_MAX, c.options.faults.dropReadBackOffset, e); } },
    OptionEntry { "readback-preamble", "N", "send N bytes without 'A' before the read-back's \"AABB\"",
        [](L& c, V v, E& e) { return SetNumber(v, 0, kMaxCount, c.options.faults.readBackPreambleBytes, e); } },
    OptionEntry { "chunked", "", "deliver every output in random pieces of 1-5 bytes, 0-3 ms apart",
        [](L& c, V, E&) {
            c.options.faults.chunked = true;
            return true;
        } },
    OptionEntry { "adapter-latency", "MS",
        "hold output back like a USB serial adapter whose latency timer is MS ms (1-255)",
        [](L& c, V v, E& e) { return SetNumber(v, 1, 255, c.options.adapterLatencyMs, e); } },
    OptionEntry { "adapter-sysfs", "DIR",
        "keep that timer in a file under DIR laid out as in /sys, for a loader to lower",
        [](L& c, V v, E& e) { return SetText(v, c.options.adapterSysfsRoot, e); } },
    OptionEntry { "report", "FILE", "on exit, write what the target saw to FILE as JSON",
        [](L& c, V v, E& e) { return SetText(v, c.reportPath, e); } },
    OptionEntry { "image", "FILE", "on exit, write the stored records' data to FILE",
        [](L& c, V v, E& e) { return SetText(v, c.imagePath, e); } },
    OptionEntry { "help", "", "show this help and exit",
        [](L& c, V, E&) {
            // Parsing goes on after --help, so an error in a later argument is still reported.
            c.help = true;
            return true;
        } },
};

} // namespace

// Options may come in any order and may repeat; the last value given wins.
ParsedCommandLine ParseCommandLine(const std::vector<std::string_view>& args)
{
    ParsedCommandLine parsed;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        // Anything not starting with "--" is refused, and so is a bare "--".
        if (!arg.starts_with("--") || arg.size() == 2) {
            parsed.error = "unexpected argument '" + std::string(arg) + "'";
            return parsed;
        }
        const std::size_t equals = arg.find('=');
        // With '=' the name runs from after "--" up to the '=': for "--baud=9600", equals is 6 and
        // the name is "baud". Without '=' it is the rest of the argument.
        const std::string_view name = arg.substr(2, equals == std::string_view::npos ? arg.npos : equals - 2);
        const OptionEntry* entry = nullptr;
        for (const OptionEntry& candidate : kOptions) {
            // Names must match exactly, so an abbreviation such as "--late" matches nothing.
            if (candidate.name == name)
                entry = &candidate;
        }
        if (entry == nullptr) {
            parsed.error = "unknown option '--" + std::string(name) + "'";
            return parsed;
        }

        std::string_view value;
        if (entry->value.empty()) {
            if (equals != std::string_view::npos) {
                parsed.error = "--" + std::string(name) + " takes no value";
                return parsed;
            }
        } else if (equals != std::string_view::npos) {
            value = arg.substr(equals + 1);
        } else if (i + 1 < args.size()) {
            // The next argument is taken as the value whatever it starts with, then checked by the
            // entry's own function.
            value = args[++i];
        } else {
            parsed.error = "--" + std::string(name) + " needs a value " + std::string(entry->value);
            return parsed;
        }

        std::string why;
        // When an entry fails, the options set before it stay set in the returned command line,
        // next to the error.
        if (!entry->apply(parsed.commandLine, value, why)) {
            parsed.error = "--" + std::string(name) + ": " + why;
            return parsed;
        }
    }
    // This runs only after every argument is read, so the two options may come in either order. A
    // latency of 0 means no adapter, and a timer file needs one.
    if (!parsed.commandLine.options.adapterSysfsRoot.empty() && parsed.commandLine.options.adapterLatencyMs == 0)
        parsed.error = "--adapter-sysfs needs --adapter-latency";
    return parsed;
}

std::string UsageText(std::string_view program)
{
    std::string text = "usage: " + std::string(program) + " [options]\n";
    text += "Simulated DK4xx target. Prints the path the loader should open as the first line,\n";
    text += "then runs until SIGINT or SIGTERM.\n\n";
    // Each line is "  --name PLACEHOLDER", padded to 30 columns, then the help text.
    for (const OptionEntry& entry : kOptions) {
        std::string left = "  --" + std::string(entry.name);
        if (!entry.value.empty())
            left += " " + std::string(entry.value);
        // A longer left part is not cut; only one space separates it from the help.
        if (left.size() < 30)
            left.resize(30, ' ');
        text += left + " " + std::string(entry.help) + "\n";
    }
    return text;
}

} // namespace sim
