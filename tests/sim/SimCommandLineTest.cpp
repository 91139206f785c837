// The dk4xx-target-sim command line, as a table of arguments and what they set.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "sim/SimCommandLine.h"

namespace {

using Args = std::vector<std::string_view>;

// One accepted command line: its arguments and a predicate that must hold for the parsed result;
// the name also becomes the test's name.
struct GoodCase {
    const char* name;
    Args args;
    std::function<bool(const sim::CommandLine&)> holds;
};

// Lets gtest print a case by its name in failure messages instead of as raw bytes.
void PrintTo(const GoodCase& c, std::ostream* out)
{
    *out << c.name;
}

const std::vector<GoodCase> kGoodCases {
    { "Nothing", {},
        [](const sim::CommandLine& c) {
            // A default SimOptions supplies the values an empty command line must leave in place;
            // the seed's default is compared with 1 directly.
            const sim::SimOptions d;
            return c.options.devicePath.empty() && c.options.syncIntervalMs == d.syncIntervalMs
                && c.options.eraseDelayMs == d.eraseDelayMs && c.options.seed == 1 && !c.help && c.reportPath.empty();
        } },
    { "Port", { "--port", "/dev/ttyS1" },
        [](const sim::CommandLine& c) { return c.options.devicePath == "/dev/ttyS1"; } },
    { "BaudWithEquals", { "--baud=38400" }, [](const sim::CommandLine& c) { return c.options.baud == 38400u; } },
    { "PowerUp", { "--wait-power-up", "--power-up-delay", "250" },
        [](const sim::CommandLine& c) { return c.options.waitForPowerUp && c.options.powerUpDelayMs == 250; } },
    { "Boards", { "--boards", "3", "--board-change", "150", "--faulty-board", "2" },
        [](const sim::CommandLine& c) {
            return c.options.boards == 3 && c.options.boardChangeMs == 150 && c.options.faultyBoard == 2;
        } },
    { "Timing", { "--sync-interval", "40", "--erase-delay", "0", "--seed", "4294967295" },
        [](const sim::CommandLine& c) {
            // 4294967295 is the largest value of a 32-bit unsigned seed and is accepted; one more
            // is refused among the bad cases.
            return c.options.syncIntervalMs == 40 && c.options.eraseDelayMs == 0 && c.options.seed == 4294967295u;
        } },
    { "HandshakeFaults", { "--noise", "5", "--late-ready", "2", "--late-ready-ms", "90" },
        [](const sim::CommandLine& c) {
            const auto& f = c.options.faults;
            return f.noiseBytesBeforeSync == 5 && f.lateReadyCount == 2 && f.lateReadyMs == 90;
        } },
    { "EchoFaults",
        { "--corrupt-echo", "3", "--corrupt-echo-offset", "23", "--short-echo", "4", "--short-echo-bytes", "0" },
        [](const sim::CommandLine& c) {
            const auto& f = c.options.faults;
            // Echo offset 23 is accepted and 24 refused below, so offsets run from 0 to 23; a
            // short echo of zero bytes is a valid setting.
            return f.corruptEchoFrame == 3 && f.corruptEchoOffset == 23 && f.shortEchoFrame == 4
                && f.shortEchoBytes == 0;
        } },
    { "EraseFaults", { "--wrong-erase-reply", "--no-erase-reply", "--stray-before-erase", "8" },
        [](const sim::CommandLine& c) {
            const auto& f = c.options.faults;
            return f.wrongEraseReply && f.noEraseReply && f.strayBytesBeforeEraseReply == 8;
        } },
    { "LaterFaults",
        { "--stop-after", "7", "--corrupt-readback", "100000", "--drop-readback", "0", "--readback-preamble", "3",
            "--chunked" },
        [](const sim::CommandLine& c) {
            const auto& f = c.options.faults;
            // Read-back offsets have no upper bound at parse time, and a drop offset of 0 is a
            // real offset, not a way to turn the fault off.
            return f.stopAfterFrames == 7 && f.corruptReadBackOffset == 100000 && f.dropReadBackOffset == 0
                && f.readBackPreambleBytes == 3 && f.chunked;
        } },
    { "Adapter", { "--adapter-latency", "16", "--adapter-sysfs", "/tmp/bench-sysfs" },
        [](const sim::CommandLine& c) {
            return c.options.adapterLatencyMs == 16 && c.options.adapterSysfsRoot == "/tmp/bench-sysfs";
        } },
    { "Files", { "--report", "r.json", "--image=i.bin" },
        [](const sim::CommandLine& c) { return c.reportPath == "r.json" && c.imagePath == "i.bin"; } },
    { "Help", { "--help" }, [](const sim::CommandLine& c) { return c.help; } },
    { "LastWins", { "--seed", "3", "--seed", "9" }, [](const sim::CommandLine& c) { return c.options.seed == 9u; } },
};

class SimGoodCommandLineTest : public ::testing::TestWithParam<GoodCase> { };

TEST_P(SimGoodCommandLineTest, SetsWhatItSays)
{
    // The parse succeeded only if error is empty; the predicate is checked after that.
    const sim::ParsedCommandLine parsed = sim::ParseCommandLine(GetParam().args);
    ASSERT_EQ(parsed.error, "");
    EXPECT_TRUE(GetParam().holds(parsed.commandLine));
}

// Each case name becomes the test name, so names must be unique and made of letters, digits and
// underscores, as gtest requires.
INSTANTIATE_TEST_SUITE_P(Options, SimGoodCommandLineTest, ::testing::ValuesIn(kGoodCases),
    [](const auto& info) { return std::string(info.param.name); });

struct BadCase {
    const char* name;
    Args args;
    // Text the error message must contain, mostly the offending option or the value that was
    // refused.
    const char* mentions;
};

void PrintTo(const BadCase& c, std::ostream* out)
{
    *out << c.name;
}

// Together these fix the limits: latency from 1 to 255, at least one board, a sync interval above
// zero, seeds up to 4294967295 and echo offsets up to 23; a flag refuses "=value", and
// --adapter-sysfs alone is refused with a message naming --adapter-latency.
const std::vector<BadCase> kBadCases {
    { "Unknown", { "--bogus" }, "--bogus" },
    { "Positional", { "stray" }, "stray" },
    { "MissingValue", { "--baud" }, "--baud" },
    { "NotANumber", { "--erase-delay", "soon" }, "soon" },
    { "TrailingJunk", { "--seed", "12x" }, "12x" },
    { "Negative", { "--noise", "-1" }, "--noise" },
    { "OffsetPastTheFrame", { "--corrupt-echo-offset", "24" }, "24" },
    { "ZeroSyncInterval", { "--sync-interval", "0" }, "--sync-interval" },
    { "NoBoards", { "--boards", "0" }, "--boards" },
    { "SeedTooLarge", { "--seed", "4294967296" }, "--seed" },
    { "FlagWithValue", { "--chunked=yes" }, "--chunked" },
    { "EmptyPath", { "--report=" }, "--report" },
    { "BareDashes", { "--" }, "--" },
    { "AdapterLatencyZero", { "--adapter-latency", "0" }, "--adapter-latency" },
    { "AdapterLatencyPastFtdiRange", { "--adapter-latency", "256" }, "--adapter-latency" },
    { "AdapterSysfsWithoutAdapter", { "--adapter-sysfs", "/tmp/x" }, "--adapter-latency" },
};

class SimBadCommandLineTest : public ::testing::TestWithParam<BadCase> { };

TEST_P(SimBadCommandLineTest, IsRefusedWithAMessage)
{
    const sim::ParsedCommandLine parsed = sim::ParseCommandLine(GetParam().args);
    // Only the message is checked; what the rest of the parsed result holds on refusal is left
    // open.
    EXPECT_NE(parsed.error.find(GetParam().mentions), std::string::npos) << "error: " << parsed.error;
}

INSTANTIATE_TEST_SUITE_P(Options, SimBadCommandLineTest, ::testing::ValuesIn(kBadCases),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SimUsageTest, EveryOptionHasItsOwnLine)
{
    const std::string usage = sim::UsageText("dk4xx-target-sim");
    for (const char* option : { "--port PATH", "--baud N", "--wait-power-up", "--power-up-delay MS",
             "--sync-interval MS", "--erase-delay MS", "--seed N", "--noise N", "--late-ready N", "--late-ready-ms MS",
             "--corrupt-echo K", "--corrupt-echo-offset N", "--short-echo K", "--short-echo-bytes N",
             "--wrong-erase-reply", "--no-erase-reply", "--stray-before-erase N", "--stop-after K",
             "--corrupt-readback N", "--drop-readback N", "--readback-preamble N", "--chunked", "--adapter-latency MS",
             "--adapter-sysfs DIR", "--report FILE", "--image FILE", "--help" }) {
        // The newline and two spaces tie each option to the start of its own line, and the
        // trailing space demands text after it, so an option cannot be matched inside another
        // line; the usage's very first line can never match, having no newline before it.
        const std::string line = std::string("\n  ") + option + " ";
        EXPECT_NE(usage.find(line), std::string::npos) << option << " missing from\n" << usage;
    }
}

} // namespace
