// Whole rounds of the session against the simulated target on a line inside the process, as
// `--simulate` runs them where there are no pseudo-terminals (Windows): the same outcomes as on
// a device, working files in the folder the session is given.
#include "engine/Session.h"
#include "support/SessionProbe.h"
#include "engine/WorkingFiles.h"
#include "sim/SimTarget.h"
#include "support/SimFixture.h"

#include "EngineTestSupport.h"
#include "support/WaitBound.h"

#include <chrono>
#include <filesystem>
#include <memory>

namespace {

using namespace enginetest;

// Thirty records make a load long enough for the lost-port test to stop the target after five of
// them.
constexpr std::size_t kRecordCount = 30;

class InMemoryLoadTest : public ScratchDirTest {
protected:
    void SetUp() override
    {
        ScratchDirTest::SetUp();
        // The default hook lets every wait in the session run for at most 40 seconds, so a stuck
        // round fails instead of hanging the suite.
        session.SetWaitHook(WaitsUntilBound(std::chrono::seconds(40)));
    }

    void TearDown() override
    {
        // The session lets go of the line first, and only then is the simulated target that
        // supplies the line destroyed.
        session.Abandon();
        target.reset();
        ScratchDirTest::TearDown();
    }

    void PlugTarget(sim::SimOptions options = FastSimOptions())
    {
        // The in-memory line is forced whatever options the caller passes, because these tests run
        // without pseudo-terminals.
        options.inMemory = true;
        target = std::make_unique<sim::SimTarget>(options);
        ASSERT_TRUE(target->Start());
        // This checks that the target actually has an in-memory line before the line is handed to
        // SetUpLine.
        ASSERT_TRUE(target->InMemoryLine());
        ASSERT_EQ(session.SetUpLine(target->InMemoryLine(), target->LoaderPath()), PortOutcome::Ok);
    }

    void ChooseFile()
    {
        ASSERT_NO_FATAL_FAILURE(WriteTextFile("firmware.hex", HexFileText(records)));
        // On failure, the message names the problem the HEX check found.
        ASSERT_EQ(session.ChooseHexFile("firmware.hex"), ChooseOutcome::Opened) << session.HexCheck().problem;
    }

    std::set<std::string> WorkingFilesIn(const std::filesystem::path& folder) const
    {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            // Only names with the two working-file prefixes count, so the test's own firmware.hex
            // and any other files in the folder are ignored.
            if (name.starts_with(kExpectedPrefix) || name.starts_with(kReadbackPrefix))
                names.insert(name);
        }
        return names;
    }

    const std::vector<Record> records = VariedRecords(kRecordCount);
    Session session;
    std::unique_ptr<sim::SimTarget> target;
};

TEST_F(InMemoryLoadTest, LoadsAndVerifiesWhatTheFileHolds)
{
    ASSERT_NO_FATAL_FAILURE(PlugTarget());
    ASSERT_NO_FATAL_FAILURE(ChooseFile());
    ASSERT_EQ(session.ConnectTarget(), ConnectOutcome::Connected);
    ASSERT_EQ(session.StartLoading(), StartOutcome::Started);
    ASSERT_EQ(session.RunLoad(), LoadOutcome::Completed);
    EXPECT_EQ(session.Verify(), VerifyOutcome::AllRight);
    // The target's image must equal the records laid end to end, which shows the whole file
    // reached it.
    EXPECT_EQ(target->Report().Image(), Flatten(records));
    // After verifying, both working files are gone from the default folder.
    EXPECT_TRUE(WorkingFilesIn(scratch.Path()).empty());
}

TEST_F(InMemoryLoadTest, WorkingFilesAreMadeInTheGivenFolderAndDeletedThere)
{
    // A folder name in another script, as a user's folder may well have.
    const std::filesystem::path folder = std::filesystem::path(scratch.Path()) / std::filesystem::path(u8"Prüfstand ß");
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    // The UTF-8 bytes of the path are passed as a plain std::string, so the non-ASCII folder name
    // reaches the session as UTF-8.
    const std::u8string utf8 = folder.u8string();
    session.SetWorkingFolder(std::string(utf8.begin(), utf8.end()));
    ASSERT_NO_FATAL_FAILURE(PlugTarget());
    ASSERT_NO_FATAL_FAILURE(ChooseFile());
    ASSERT_EQ(session.ConnectTarget(), ConnectOutcome::Connected);
    ASSERT_EQ(session.StartLoading(), StartOutcome::Started);

    const std::set<std::string> made = WorkingFilesIn(folder);
    // StartLoading has created exactly the two files whose names the session state records, in the
    // given folder.
    EXPECT_EQ(made, (std::set<std::string> { SessionProbe::State(session).expectedFileName, SessionProbe::State(session).readbackFileName }));
    EXPECT_TRUE(WorkingFilesIn(scratch.Path()).empty()) << "nothing in the current directory";

    ASSERT_EQ(session.RunLoad(), LoadOutcome::Completed);
    EXPECT_EQ(session.Verify(), VerifyOutcome::AllRight);
    EXPECT_TRUE(WorkingFilesIn(folder).empty());
}

TEST_F(InMemoryLoadTest, TargetThatStopsMidLoadIsALostPort)
{
    ASSERT_NO_FATAL_FAILURE(PlugTarget());
    ASSERT_NO_FATAL_FAILURE(ChooseFile());
    ASSERT_EQ(session.ConnectTarget(), ConnectOutcome::Connected);
    ASSERT_EQ(session.StartLoading(), StartOutcome::Started);
    // The target goes away as the load is under way: its line hangs up.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(40);
    // The hook stops the target once five records are loaded, then keeps waiting until the
    // deadline so that the session can notice the hang-up itself.
    session.SetWaitHook([this, deadline] {
        if (session.Progress().done >= 5 && target)
            target->Stop();
        return std::chrono::steady_clock::now() < deadline;
    });
    EXPECT_EQ(session.RunLoad(), LoadOutcome::PortLost);
    EXPECT_TRUE(SessionProbe::State(session).link.port.IsLost());
    // Even a load that ends with a lost port leaves no working files behind.
    EXPECT_TRUE(WorkingFilesIn(scratch.Path()).empty());
}

} // namespace
