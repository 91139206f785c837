// Whole loads and verifications against the simulated target, driven the way a front end drives
// the engine: StartLoading, then IdleStep until the load is over, then the read-back and verify.
#include "engine/LoadStep.h"
#include "engine/StartLoading.h"
#include "engine/VerifyStep.h"
#include "engine/WorkingFiles.h"
#include "protocol/TargetLink.h"
#include "support/SimFixture.h"

#include "EngineTestSupport.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <numeric>

namespace {

using namespace enginetest;

constexpr std::size_t kRecordCount = 40;
// Far more idle steps than any of these loads needs; the wait hook bounds the time.
constexpr int kStepLimit = 100000;

bool SpellsEndMarker(const std::vector<std::uint8_t>& bytes)
{
    const std::string_view end = wire::kReadBackEnd;
    return std::search(bytes.begin(), bytes.end(), end.begin(), end.end()) != bytes.end();
}

class EngineRunTest : public SimFixture {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(scratch.Enter()); }

    void TearDown() override
    {
        if (target)
            target->Stop();
        state.hexFile.Close();
        state.expectedFile.Close();
        state.readbackFile.Close();
        state.port.Close();
        scratch.Leave();
    }

    void UseHexFile(const std::string& text)
    {
        ASSERT_NO_FATAL_FAILURE(WriteTextFile("app.hex", text));
        ASSERT_TRUE(state.hexFile.Open("app.hex", "rb"));
        state.hexFileChosen = 1;
    }

    void ConnectTarget()
    {
        ASSERT_EQ(Connect(state), kLinkOk);
        state.targetConnected = 1;
    }

    // Starts the target, connects, checks the file and erases: what the Start Loading button does.
    void StartLoad(const sim::SimOptions& options, const std::vector<Record>& records)
    {
        ASSERT_FALSE(SpellsEndMarker(Flatten(records))) << "the data would end the read-back early";
        ASSERT_NO_FATAL_FAILURE(StartTarget(options));
        ASSERT_NO_FATAL_FAILURE(UseHexFile(HexFileText(records)));
        ASSERT_NO_FATAL_FAILURE(ConnectTarget());
        const StartLoadOutcome outcome = StartLoading(state);
        ASSERT_EQ(outcome.result, StartLoadResult::Started) << outcome.hexCheck.problem;
        EXPECT_EQ(outcome.hexCheck.dataRecords, static_cast<int>(records.size()));
    }

    // Idle steps until done holds; stops early when a step ends on a link fault.
    void StepUntil(const std::function<bool()>& done)
    {
        for (int step = 0; step < kStepLimit && !done(); ++step) {
            IdleStep(state);
            if (state.linkFault != 0)
                break;
        }
        ASSERT_TRUE(done()) << "linkFault " << int(state.linkFault);
    }

    std::string VerifyAfterLoad()
    {
        SetPhase(state, kPhaseReadingBack);
        StepUntil([this] { return state.verifyDone == 1; });
        std::string text;
        GetVerifyText(state, text);
        return text;
    }

    std::set<std::string> WorkingFilesOnDisk() const
    {
        std::set<std::string> names = scratch.Entries();
        names.erase("app.hex");
        return names;
    }

    ScratchDirectory scratch;
};

std::vector<std::uint32_t> OneTo(std::uint32_t count)
{
    std::vector<std::uint32_t> numbers(count);
    std::iota(numbers.begin(), numbers.end(), 1u);
    return numbers;
}

TEST_F(EngineRunTest, LoadsEveryRecordInOrderAndVerifiesIt)
{
    const auto records = VariedRecords(kRecordCount);
    ASSERT_NO_FATAL_FAILURE(StartLoad(FastOptions(), records));
    EXPECT_EQ(state.progressTotal, static_cast<float>(kRecordCount));
    EXPECT_EQ(state.expectedLength, static_cast<std::int32_t>(33 * kRecordCount));
    EXPECT_EQ(WorkingFilesOnDisk(), (std::set<std::string> { state.expectedFileName, state.readbackFileName }));

    ASSERT_NO_FATAL_FAILURE(StepUntil([this] { return state.loadActive == 0; }));

    const sim::SimReport loaded = target->Report();
    EXPECT_EQ(loaded.eraseCommands, 1);
    EXPECT_EQ(loaded.framesReceived, static_cast<int>(kRecordCount));
    EXPECT_EQ(loaded.recordNumbers, OneTo(kRecordCount));
    EXPECT_EQ(loaded.endOfLoadWords, 1);
    EXPECT_EQ(loaded.Image(), Flatten(records));
    EXPECT_EQ(state.activityText, "Loading");

    EXPECT_EQ(VerifyAfterLoad(), "All right");
    EXPECT_EQ(state.mismatchCount, 0);
    EXPECT_EQ(state.engineFault, EngineFault::None);
    EXPECT_EQ(target->Report().readRequests, 1);
    EXPECT_TRUE(WorkingFilesOnDisk().empty());
}

struct TargetCase {
    const char* name;
    void (*fault)(sim::SimOptions&);
    int framesReceived;
    std::string verdict;
};

// Failures name the case instead of dumping its bytes.
void PrintTo(const TargetCase& c, std::ostream* os)
{
    *os << c.name;
}

class EngineRunTargetTest : public EngineRunTest, public ::testing::WithParamInterface<TargetCase> { };

TEST_P(EngineRunTargetTest, VerdictMatchesWhatTheTargetHolds)
{
    auto options = FastOptions();
    GetParam().fault(options);
    const auto records = VariedRecords(kRecordCount);
    ASSERT_NO_FATAL_FAILURE(StartLoad(options, records));
    ASSERT_NO_FATAL_FAILURE(StepUntil([this] { return state.loadActive == 0; }));
    EXPECT_EQ(target->Report().framesReceived, GetParam().framesReceived);
    EXPECT_EQ(target->Report().Image(), Flatten(records));

    EXPECT_EQ(VerifyAfterLoad(), GetParam().verdict);
    EXPECT_TRUE(WorkingFilesOnDisk().empty());
}

INSTANTIATE_TEST_SUITE_P(Targets, EngineRunTargetTest,
    ::testing::Values(
        // A changed byte shows in both of its hex digits.
        TargetCase {
            "read_back_byte_changed", [](sim::SimOptions& o) { o.faults.corruptReadBackOffset = 100; }, 40, "2errors" },
        TargetCase { "bytes_before_the_start_marker", [](sim::SimOptions& o) { o.faults.readBackPreambleBytes = 150; },
            40, "All right" },
        // Markers and frames arrive cut anywhere.
        TargetCase { "output_in_pieces", [](sim::SimOptions& o) { o.faults.chunked = true; }, 40, "All right" },
        // A frame whose echo came back wrong is sent again under the same number.
        TargetCase {
            "bad_echo_of_frame_7", [](sim::SimOptions& o) { o.faults.corruptEchoFrame = 7; }, 41, "All right" }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EngineRunTest, RefusedFileIsNeitherErasedNorImaged)
{
    ASSERT_NO_FATAL_FAILURE(StartTarget());
    const auto records = VariedRecords(2);
    const std::string text = DataRecord(0, records[0]) + "\r\n" + HexRecord(0x00, 0x10, { 1, 2, 3, 4, 5, 6, 7, 8 })
        + "\r\n" + std::string(kEndOfFileRecord) + "\r\n";
    ASSERT_NO_FATAL_FAILURE(UseHexFile(text));
    ASSERT_NO_FATAL_FAILURE(ConnectTarget());

    const StartLoadOutcome outcome = StartLoading(state);

    EXPECT_EQ(outcome.result, StartLoadResult::HexRefused);
    EXPECT_EQ(outcome.hexCheck.line, 2);
    EXPECT_NE(std::string(state.txFrame.begin(), state.txFrame.begin() + 4), "XERA");
    EXPECT_FALSE(target->WaitFor([](const sim::SimReport& r) { return r.eraseCommands > 0; }, 300));
    EXPECT_EQ(target->Report().eraseCommands, 0);
    EXPECT_TRUE(WorkingFilesOnDisk().empty());
    EXPECT_EQ(state.eraseAcked, 0);
}

TEST_F(EngineRunTest, VerifyHalfWayStopsTheLoad)
{
    const auto records = VariedRecords(kRecordCount);
    ASSERT_NO_FATAL_FAILURE(StartLoad(FastOptions(), records));
    ASSERT_NO_FATAL_FAILURE(StepUntil([this] { return state.progressDone >= 20.0f; }));
    ASSERT_EQ(target->Report().framesReceived, 20);

    const std::string verdict = VerifyAfterLoad();

    const sim::SimReport report = target->Report();
    EXPECT_EQ(report.framesReceived, 20) << "no frame after the switch to reading back";
    EXPECT_EQ(report.endOfLoadWords, 0);
    EXPECT_EQ(report.readRequests, 1);
    EXPECT_NE(verdict, "All right") << "half an image is no good load";
    EXPECT_TRUE(WorkingFilesOnDisk().empty());
}

class EngineCancelTest : public EngineRunTest {
protected:
    // The wait hook says stop once the target has taken this many frames.
    void CancelAfterFrames(int frames)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(40);
        state.waitHook = [this, frames, deadline] {
            return target->Report().framesReceived < frames && std::chrono::steady_clock::now() < deadline;
        };
    }

    void HookWithDeadline(std::chrono::milliseconds limit)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        state.waitHook = [deadline] { return std::chrono::steady_clock::now() < deadline; };
    }

    float FrameRecordNumber() const
    {
        float number = 0.0f;
        std::memcpy(&number, state.txFrame.data() + wire::kRecordNumberOffset, sizeof number);
        return number;
    }
};

TEST_F(EngineCancelTest, CancelledFrameStaysDueAndTheFileIsNotReadOn)
{
    auto options = FastOptions();
    options.faults.stopAfterFrames = 5;
    const auto records = VariedRecords(kRecordCount);
    ASSERT_NO_FATAL_FAILURE(StartLoad(options, records));
    CancelAfterFrames(5);

    StepUntil([this] { return state.linkFault != 0; });

    EXPECT_EQ(state.linkFault, kLinkCancelled);
    EXPECT_EQ(state.loadActive, 1);
    EXPECT_EQ(state.pendingSend, PendingSend::Record);
    EXPECT_EQ(FrameRecordNumber(), 5.0f);
    EXPECT_TRUE(std::equal(records[4].begin(), records[4].end(), state.txFrame.begin() + wire::kRecordDataOffset));

    // The target stays silent, so the resend waits for a ready byte until the hook stops it.
    const std::int32_t lineLength = state.lineLength;
    HookWithDeadline(std::chrono::milliseconds(300));
    IdleStep(state);
    EXPECT_EQ(state.linkFault, kLinkCancelled);
    EXPECT_EQ(state.pendingSend, PendingSend::Record);
    EXPECT_EQ(state.progressDone, 5.0f) << "the next record was read instead of resending";
    EXPECT_EQ(state.lineLength, lineLength);
    EXPECT_EQ(target->Report().framesReceived, 5);
}

TEST_F(EngineCancelTest, LoadResumedAfterACancelSendsTheFrameAgain)
{
    auto options = FastOptions();
    // Frame 5 gets half an echo and its ready byte only after a while, so the cancel comes while
    // the echo is awaited.
    options.faults.shortEchoFrame = 5;
    options.faults.shortEchoReadyDelayMs = 1500;
    const auto records = VariedRecords(kRecordCount);
    // Left-over echo bytes are passed over by the next ready poll unless one of them is "R".
    ASSERT_EQ(std::count(records[4].begin(), records[4].begin() + 4, wire::kReadyByte), 0);
    ASSERT_NO_FATAL_FAILURE(StartLoad(options, records));
    CancelAfterFrames(5);

    StepUntil([this] { return state.linkFault != 0; });
    ASSERT_EQ(state.linkFault, kLinkCancelled);
    ASSERT_EQ(state.pendingSend, PendingSend::Record);

    HookWithDeadline(std::chrono::seconds(40));
    ASSERT_NO_FATAL_FAILURE(StepUntil([this] { return state.loadActive == 0; }));

    const sim::SimReport report = target->Report();
    std::vector<std::uint32_t> numbers = OneTo(kRecordCount);
    numbers.insert(numbers.begin() + 4, 5);
    EXPECT_EQ(report.recordNumbers, numbers);
    EXPECT_EQ(report.Image(), Flatten(records));
    EXPECT_EQ(report.endOfLoadWords, 1);
    EXPECT_EQ(VerifyAfterLoad(), "All right");
}

} // namespace
