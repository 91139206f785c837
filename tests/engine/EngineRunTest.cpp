// The engine's steps against the simulated target, below the session: what a step leaves behind
// when a wait is cut short, and how the next step goes on from there.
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
        state.link.port.Close();
        scratch.Leave();
    }

    void UseHexFile(const std::string& text)
    {
        ASSERT_NO_FATAL_FAILURE(WriteTextFile("app.hex", text));
        ASSERT_TRUE(state.hexFile.Load("app.hex"));
        state.hexFileChosen = 1;
    }

    void ConnectTarget()
    {
        ASSERT_EQ(Connect(state.link), ConnectResult::Connected);
        state.handshakeDone = 1;
        state.targetConnected = 1;
    }

    // Starts the target, connects, checks the file and erases: what the Start Loading button does.
    void StartLoad(const sim::SimOptions& options, const std::vector<Record>& records)
    {
        ASSERT_FALSE(SpellsEndMarker(Flatten(records))) << "the data would end the read-back early";
        ASSERT_NO_FATAL_FAILURE(StartTarget(options));
        ASSERT_NO_FATAL_FAILURE(UseHexFile(HexFileText(records)));
        ASSERT_NO_FATAL_FAILURE(ConnectTarget());
        HexCheckResult check;
        ASSERT_EQ(PrepareAndErase(state, check), StartOutcome::Started) << check.problem;
        EXPECT_EQ(check.dataRecords, static_cast<int>(records.size()));
    }

    // Idle steps until done holds; stops early when a step ends on a link fault.
    void StepUntil(const std::function<bool()>& done)
    {
        for (int step = 0; step < kStepLimit && !done(); ++step) {
            IdleStep(state);
            if (state.linkFault != LinkStop::None)
                break;
        }
        ASSERT_TRUE(done()) << "linkFault " << int(state.linkFault);
    }

    std::string VerifyAfterLoad()
    {
        SetPhase(state, Phase::ReadingBack);
        StepUntil([this] { return state.verifyDone == 1; });
        std::string text;
        GetVerifyText(state, text);
        return text;
    }

    ScratchDirectory scratch;
};

class EngineCancelTest : public EngineRunTest {
protected:
    // The wait hook says stop once the target has taken this many frames.
    void CancelAfterFrames(int frames)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(40);
        state.link.waitHook = [this, frames, deadline] {
            return target->Report().framesReceived < frames && std::chrono::steady_clock::now() < deadline;
        };
    }

    void HookWithDeadline(std::chrono::milliseconds limit)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        state.link.waitHook = [deadline] { return std::chrono::steady_clock::now() < deadline; };
    }

    float FrameRecordNumber() const
    {
        float number = 0.0f;
        std::memcpy(&number, state.link.txFrame.data() + wire::kRecordNumberOffset, sizeof number);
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

    StepUntil([this] { return state.linkFault != LinkStop::None; });

    EXPECT_EQ(state.linkFault, LinkStop::Cancelled);
    EXPECT_EQ(state.loadActive, 1);
    EXPECT_EQ(state.pendingSend, PendingSend::Record);
    EXPECT_EQ(FrameRecordNumber(), 5.0f);
    EXPECT_TRUE(std::equal(records[4].begin(), records[4].end(), state.link.txFrame.begin() + wire::kRecordDataOffset));

    // The target stays silent, so the resend waits for a ready byte until the hook stops it,
    // after a few polls.
    const std::int32_t lineLength = state.lineLength;
    int asked = 0;
    state.link.waitHook = [&asked] { return ++asked < 3; };
    IdleStep(state);
    EXPECT_EQ(state.linkFault, LinkStop::Cancelled);
    EXPECT_EQ(state.pendingSend, PendingSend::Record);
    EXPECT_EQ(state.progressDone, 5.0f) << "the next record was read instead of resending";
    EXPECT_EQ(state.lineLength, lineLength);
    EXPECT_EQ(target->Report().framesReceived, 5);
}

TEST_F(EngineCancelTest, LoadResumedAfterACancelSendsTheFrameAgain)
{
    auto options = FastOptions();
    // Frame 5 gets half an echo and its ready byte only after a while, so the cancel comes while
    // the echo is awaited: the hook stops the wait at its next question, within 100 ms.
    options.faults.shortEchoFrame = 5;
    options.faults.shortEchoReadyDelayMs = 500;
    const auto records = VariedRecords(kRecordCount);
    // Left-over echo bytes are passed over by the next ready poll unless one of them is "R".
    ASSERT_EQ(std::count(records[4].begin(), records[4].begin() + 4, wire::kReadyByte), 0);
    ASSERT_NO_FATAL_FAILURE(StartLoad(options, records));
    CancelAfterFrames(5);

    StepUntil([this] { return state.linkFault != LinkStop::None; });
    ASSERT_EQ(state.linkFault, LinkStop::Cancelled);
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
