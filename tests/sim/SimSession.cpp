/*
 * Helpers that every simulator test builds on. FastOptions shortens the target's delays, Text, Of
 * and Counting make byte strings, and Frame lays out a record frame the way a loader sends it.
 * Handshake drives the start of a session over a SlaveLine. SimSessionTest owns one SimTarget and
 * the SlaveLine opened on that target's loader path. Start must run before a test touches line_ or
 * target_, and TearDown undoes whatever part of Start succeeded.
 */
#include "SimSession.h"

#include <bit>
#include <cstring>

namespace simtest {

sim::SimOptions FastOptions()
{
    sim::SimOptions options;
    // The handshake tests read several syncs and wait out silence windows measured in these
    // intervals; at 50 ms each, four intervals take only 200 ms.
    options.syncIntervalMs = 50;
    options.eraseDelayMs = 20;
    return options;
}

Bytes Text(std::string_view text)
{
    return Bytes(text);
}

Bytes Of(const Record& data)
{
    return Bytes(data.begin(), data.end());
}

Record Counting(std::uint8_t first)
{
    Record data {};
    // The addition is done in int and then cast to uint8_t, so it wraps: Counting(0xF8) gives F8
    // through FF, then 00 through 07.
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>(first + i);
    return data;
}

Bytes Frame(float number, const Record& data)
{
    // The float's IEEE-754 bits follow the record word low byte first, so 1.0f (0x3F800000) goes
    // out as 00 00 80 3F, and then come the record's data bytes.
    const auto bits = std::bit_cast<std::uint32_t>(number);
    Bytes frame(wire::kRecordWord);
    for (int shift = 0; shift < 32; shift += 8)
        frame += static_cast<char>((bits >> shift) & 0xFF);
    return frame + Of(data);
}

::testing::AssertionResult Handshake(SlaveLine& line)
{
    const Bytes sync(wire::kSync);
    const Bytes first = line.ReadThrough(sync);
    if (!first.ends_with(sync))
        return ::testing::AssertionFailure() << "no sync, got \"" << first << "\"";
    if (!line.Write(wire::kAcknowledgement))
        return ::testing::AssertionFailure() << "cannot write the acknowledgement";
    const Bytes reply = line.ReadThrough("R");
    if (!reply.ends_with("R"))
        return ::testing::AssertionFailure() << "no ready byte, got \"" << reply << "\"";
    // A sync may have crossed the acknowledgement on the line.
    for (std::size_t at = 0; at + 1 < reply.size(); at += sync.size()) {
        // Each sync-sized chunk before the final R must be a whole sync. With a sync of n bytes
        // and a reply of 2n+1 bytes, the chunks at 0 and n are compared, and the loop stops at 2n.
        if (reply.compare(at, sync.size(), sync) != 0) {
            return ::testing::AssertionFailure() << "unexpected \"" << reply << "\" before the ready byte";
        }
    }
    // Catches a tail that is shorter than a sync and sits just before the R.
    if ((reply.size() - 1) % sync.size() != 0)
        return ::testing::AssertionFailure() << "partial sync in \"" << reply << "\"";
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult SimSessionTest::Start(const sim::SimOptions& options, bool makeRaw)
{
    target_ = std::make_unique<sim::SimTarget>(options);
    if (!target_->Start())
        return ::testing::AssertionFailure() << "the simulator did not start";
    // The line is built in place on the pseudo-terminal path that the running target reports, and
    // it replaces any earlier line_.
    line_.emplace(target_->LoaderPath(), makeRaw);
    if (!line_->IsOpen())
        return ::testing::AssertionFailure() << "cannot open " << target_->LoaderPath();
    return ::testing::AssertionSuccess();
}

void SimSessionTest::TearDown()
{
    // Either member may still be empty when Start failed partway, hence the checks.
    if (line_)
        line_->Close();
    if (target_)
        target_->Stop();
}

} // namespace simtest
