// Phase switching and the guards of the loading step, without a target.
#include "engine/LoadStep.h"

#include "EngineTestSupport.h"

namespace {

using namespace enginetest;

struct PhaseSwitch {
    const char* name;
    Phase from;
    float done; // how far the phase left behind had come
    float total;
    Phase to;
};

void PrintTo(const PhaseSwitch& c, std::ostream* os)
{
    *os << c.name;
}

class SetPhaseTest : public ::testing::TestWithParam<PhaseSwitch> { };

// Every phase after the load counts characters of the expected image from 0, whatever the phase
// before it had counted (records while loading, characters of the stream while reading back).
TEST_P(SetPhaseTest, RestartsProgressAgainstTheExpectedImage)
{
    const PhaseSwitch& c = GetParam();
    LoaderState state;
    state.expectedLength = 330;
    state.phase = c.from;
    state.progressDone = c.done;
    state.progressTotal = c.total;
    SetPhase(state, c.to);
    EXPECT_EQ(state.phase, c.to);
    EXPECT_EQ(state.progressDone, 0.0f);
    EXPECT_EQ(state.progressTotal, 330.0f);
}

INSTANTIATE_TEST_SUITE_P(Switches, SetPhaseTest,
    ::testing::Values(PhaseSwitch { "load_half_done_to_reading", Phase::Loading, 17.0f, 40.0f, Phase::ReadingBack },
        PhaseSwitch { "stream_read_to_verifying", Phase::ReadingBack, 338.0f, 330.0f, Phase::Verifying },
        // Verify once more: the same target is read back anew.
        PhaseSwitch { "verified_to_reading_again", Phase::Verifying, 330.0f, 330.0f, Phase::ReadingBack }),
    [](const auto& info) { return std::string(info.param.name); });

struct GuardCase {
    const char* name;
    void (*unmet)(LoaderState&);
};

// Failures name the case instead of dumping its bytes.
void PrintTo(const GuardCase& c, std::ostream* os)
{
    *os << c.name;
}

class LoadStepGuardTest : public ScratchDirTest, public ::testing::WithParamInterface<GuardCase> {
protected:
    void TearDown() override
    {
        state.hexFile.Close();
        ScratchDirTest::TearDown();
    }

    LoaderState state;
};

// A step that may not send must not read on in the HEX file either, or the record it would
// complete would be lost to the load.
TEST_P(LoadStepGuardTest, ReadsNothingWhileALoadMayNotSend)
{
    ASSERT_NO_FATAL_FAILURE(WriteTextFile("in.hex", HexFileText(VariedRecords(2))));
    ASSERT_TRUE(state.hexFile.Load("in.hex"));
    state.stepReady = 1;
    state.loadActive = 1;
    state.handshakeDone = 1;
    state.eraseAcked = 1;
    GetParam().unmet(state);
    state.link.txFrame.fill(0xEE);
    state.activityText = "Erasing";

    LoadStep(state);

    EXPECT_EQ(std::string(state.link.txFrame.begin(), state.link.txFrame.begin() + 4), "ZDAT");
    EXPECT_TRUE(
        std::all_of(state.link.txFrame.begin() + 4, state.link.txFrame.end(), [](auto b) { return b == 0xEE; }));
    EXPECT_EQ(state.activityText, "Erasing");
    EXPECT_EQ(state.lineLength, 0);
    EXPECT_EQ(state.colonCount, 0);
    std::uint8_t first = 0;
    ASSERT_EQ(state.hexFile.ReadByte(first), File::ReadResult::Byte);
    EXPECT_EQ(first, ':') << "the HEX file position moved";
}

INSTANTIATE_TEST_SUITE_P(Unmet, LoadStepGuardTest,
    ::testing::Values(GuardCase { "not_erased", [](LoaderState& s) { s.eraseAcked = 0; } },
        GuardCase { "not_connected", [](LoaderState& s) { s.handshakeDone = 0; } },
        GuardCase { "load_over", [](LoaderState& s) { s.loadActive = 0; } },
        GuardCase { "engine_fault", [](LoaderState& s) { s.engineFault = EngineFault::HexReadFailed; } }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
