#pragma once
// What the simulator's tests share: quick options, the bytes a loader sends, the handshake,
// and a fixture that owns one simulator and the loader's end of its line.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "SlaveLine.h"
#include "protocol/WireCatalogue.h"
#include "sim/SimOptions.h"
#include "sim/SimTarget.h"

namespace simtest {

using Record = std::array<std::uint8_t, wire::kRecordDataLength>;

// Short delays keep the suite quick.
sim::SimOptions FastOptions();

Bytes Text(std::string_view text);
Bytes Of(const Record& data);
// `first`, first+1, ... wrapping at 256.
Record Counting(std::uint8_t first);
Bytes Frame(float number, const Record& data);

// Reads syncs, acknowledges one and reads through the ready byte; only whole syncs may come
// before the ready byte.
::testing::AssertionResult Handshake(SlaveLine& line);

class SimSessionTest : public ::testing::Test {
protected:
    // Starts a simulator and opens its line the way a loader would.
    ::testing::AssertionResult Start(const sim::SimOptions& options, bool makeRaw = true);
    void TearDown() override;

    std::unique_ptr<sim::SimTarget> target_;
    std::optional<SlaveLine> line_;
};

} // namespace simtest
