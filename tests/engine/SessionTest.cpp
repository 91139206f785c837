// Whole rounds through the session against the simulated target, the way every front end drives
// the loader: choose the file, set up the port, connect, start loading, load, verify.
#include "engine/Session.h"
#include "engine/Texts.h"
#include "serial/PortText.h"
#include "sim/SimTarget.h"
#include "support/SessionProbe.h"
#include "support/SimFixture.h"

#include "EngineTestSupport.h"
#include "support/WaitBound.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <numeric>
#include <system_error>

namespace {

using namespace enginetest;

// Each test that loads a full file uses 40 records, so the target must report record numbers 1 to
// 40 and, for the read-back cases, 40 frames received. After a completed load the last progress
// report equals this count.
constexpr std::size_t kRecordCount = 40;

// Default simulator options for every target these tests plug. The parameterised cases copy them
// and then change only their fault.
sim::SimOptions FastOptions()
{
    return FastSimOptions();
}

// Records what the session told its front end.
class Recorder : public SessionObserver {
public:
    // Phases are kept in call order, so a test can compare the whole sequence. A plain load and
    // verify yields exactly Loading, ReadingBack, Verifying, so connecting and starting report no
    // phase there.
    void OnPhase(Phase phase) override { phases.push_back(phase); }
    // Only the done count is kept. After a completed load it equals the record count, and it never
    // exceeds the total, as the clamping test checks.
    void OnProgress(float done, float) override { lastDone = done; }
    // Counts across rounds on the same session: 1 after one load, 2 after a second round, 0 when
    // the load was cancelled.
    void OnLoadCompleted() override { ++completions; }

    std::vector<Phase> phases;
    float lastDone = 0.0f;
    int completions = 0;
};

// Runs the session against simulated targets in a scratch directory. The session reports to the
// recorder, and the fixture owns every target plugged during a test.
class SessionTest : public ScratchDirTest {
protected:
    void SetUp() override
    {
        ScratchDirTest::SetUp();
        // Tests that install their own wait hook replace this bound, so they carry their own
        // deadline or end the wait themselves.
        session.SetWaitHook(WaitsUntilBound(std::chrono::seconds(40)));
    }

    void TearDown() override
    {
        // The session lets go of its port before the targets that own the pseudo-terminals are
        // destroyed, and both happen before the scratch directory is removed.
        session.Abandon();
        targets.clear();
        ScratchDirTest::TearDown();
    }

    // A new target on a pseudo-terminal of its own, and the session's port set to it.
    sim::SimTarget& PlugTarget(const sim::SimOptions& options = FastOptions())
    {
        // Each target is held through a unique_ptr, so the reference returned below stays valid
        // when a later PlugTarget grows the vector.
        targets.push_back(std::make_unique<sim::SimTarget>(options));
        sim::SimTarget& target = *targets.back();
        // EXPECT rather than ASSERT, because a fatal assertion can only return from a void
        // function and this one returns a reference.
        EXPECT_TRUE(target.Start());
        // ResetCom moves the session to this target's port even when another port is open. The
        // second round in one test relies on this to switch boards.
        EXPECT_EQ(session.ResetCom(target.LoaderPath()), PortOutcome::Ok);
        return target;
    }

    void ChooseFile(const std::string& name, const std::vector<Record>& records)
    {
        ASSERT_NO_FATAL_FAILURE(WriteTextFile(name, HexFileText(records)));
        // When the check refuses the file, its problem text is printed with the failure. Callers
        // wrap this helper in ASSERT_NO_FATAL_FAILURE, because a fatal failure here only returns
        // from the helper.
        ASSERT_EQ(session.ChooseHexFile(name), ChooseOutcome::Opened) << session.HexCheck().problem;
    }

    // Connect, start, load: the load completed.
    void LoadRound()
    {
        // Same rule as ChooseFile: a failed step stops only this helper, so every caller checks it
        // with ASSERT_NO_FATAL_FAILURE.
        ASSERT_EQ(session.ConnectTarget(), ConnectOutcome::Connected);
        ASSERT_EQ(session.StartLoading(), StartOutcome::Started) << session.HexCheck().problem;
        ASSERT_EQ(session.RunLoad(), LoadOutcome::Completed);
    }

    // Collects the session's working files: scratch entries whose names start with writehex_ or
    // readhex_. The HEX files the tests write are left out.
    std::set<std::string> WorkingFilesOnDisk() const
    {
        std::set<std::string> names;
        for (const std::string& name : scratch.Entries()) {
            // rfind with start position 0 can only match at the beginning, so this is a prefix
            // test.
            if (name.rfind("writehex_", 0) == 0 || name.rfind("readhex_", 0) == 0)
                names.insert(name);
        }
        return names;
    }

    // The recorder is declared before the session, so it is built first and destroyed last, and
    // the session's pointer to it stays valid.
    Recorder recorder;
    Session session { &recorder };
    // Cleared in TearDown only after the session has been abandoned.
    std::vector<std::unique_ptr<sim::SimTarget>> targets;
};

TEST_F(SessionTest, LoadsEveryRecordInOrderAndVerifiesIt)
{
    const auto records = VariedRecords(kRecordCount);
    ASSERT_NO_FATAL_FAILURE(ChooseFile("app.hex", records));
    sim::SimTarget& target = PlugTarget();
    ASSERT_NO_FATAL_FAILURE(LoadRound());

    const sim::SimReport loaded = target.Report();
    EXPECT_EQ(loaded.eraseCommands, 1);
    // Records are numbered from 1 in file order, one number each, with none resent in a fault-free
    // run.
    EXPECT_EQ(loaded.recordNumbers, OneTo(kRecordCount));
    EXPECT_EQ(loaded.endOfLoadWords, 1);
    EXPECT_EQ(loaded.Image(), Flatten(records));
    EXPECT_EQ(recorder.completions, 1);
    // With 40 records, the last progress report during the load is 40.0: the load counts records.
    EXPECT_EQ(recorder.lastDone, static_cast<float>(kRecordCount));
    SessionProgress progress = session.Progress();
    EXPECT_TRUE(progress.loadFinished);
    EXPECT_FALSE(progress.loadActive);
    // The load is complete, so the percentage is 100 and the activity still reads as loading until
    // Verify runs.
    EXPECT_EQ(progress.percent, 100);
    EXPECT_EQ(progress.activity, texts::kLoading);
    // After the load and before Verify, exactly two working files exist. Verify removes them, as
    // the last check shows.
    EXPECT_EQ(WorkingFilesOnDisk().size(), 2u) << "the images stay for the verification";

    EXPECT_EQ(session.Verify(), VerifyOutcome::AllRight);
    progress = session.Progress();
    EXPECT_EQ(progress.verifyText, texts::kAllRight);
    EXPECT_EQ(progress.percent, 100);
    EXPECT_EQ(target.Report().readRequests, 1);
    // Connect and StartLoading add no phase, so these three are the only phases the recorder sees
    // for the whole round.
    EXPECT_EQ(recorder.phases, (std::vector<Phase> { Phase::Loading, Phase::ReadingBack, Phase::Verifying }));
    EXPECT_TRUE(WorkingFilesOnDisk().empty());
}

// The next board on the same session: a round of its own, with its own verdict.
TEST_F(SessionTest, SecondRoundOnOneSessionGetsItsOwnVerdict)
{
    const auto first = VariedRecords(kRecordCount);
    ASSERT_NO_FATAL_FAILURE(ChooseFile("first.hex", first));
    sim::SimTarget& firstTarget = PlugTarget();
    ASSERT_NO_FATAL_FAILURE(LoadRound());
    ASSERT_EQ(session.Verify(), VerifyOutcome::AllRight);
    EXPECT_EQ(firstTarget.Report().Image(), Flatten(first));
    EXPECT_TRUE(WorkingFilesOnDisk().empty());

    // A second file with 7 more records, written in reverse order. The target must still get
    // numbers 1 to 47 in the order the file gives them.
    auto second = VariedRecords(kRecordCount + 7);
    std::reverse(second.begin(), second.end());
    ASSERT_NO_FATAL_FAILURE(ChooseFile("second.hex", second));
    auto corrupting = FastOptions();
    // Only the read-back is altered, at byte 100. The loaded image on the target still matches, so
    // the fault shows only in the verdict.
    corrupting.faults.corruptReadBackOffset = 100;
    sim::SimTarget& secondTarget = PlugTarget(corrupting);
    ASSERT_NO_FATAL_FAILURE(LoadRound());
    EXPECT_EQ(secondTarget.Report().Image(), Flatten(second));
    EXPECT_EQ(secondTarget.Report().recordNumbers, OneTo(kRecordCount + 7));

    EXPECT_EQ(session.Verify(), VerifyOutcome::Differences);
    const SessionProgress progress = session.Progress();
    EXPECT_EQ(progress.mismatches, 2) << "a changed byte shows in both of its hex digits";
    // The verdict text is the mismatch count followed by the errors suffix, for example "2errors".
    EXPECT_EQ(progress.verifyText, "2" + std::string(texts::kErrorsSuffix));
    EXPECT_EQ(secondTarget.Report().readRequests, 1);
    // The recorder carries over from the first round, so both completions are counted.
    EXPECT_EQ(recorder.completions, 2);
    EXPECT_TRUE(WorkingFilesOnDisk().empty());
}

// The target sends its image once per power-up: Verify again needs the board connected anew, and
// then reads it again without loading it, against the HEX file's image.
TEST_F(SessionTest, VerifyAgainReadsTheTargetAgainAfterItsPowerUp)
{
    const auto records = VariedRecords(8);
    ASSERT_NO_FATAL_FAILURE(ChooseFile("app.hex", records));
    sim::SimTarget& target = PlugTarget();
    ASSERT_NO_FATAL_FAILURE(LoadRound());
    ASSERT_EQ(session.Verify(), VerifyOutcome::AllRight);
    // The target sends its image once per power-up, so a second Verify is refused before anything
    // is sent.
    EXPECT_EQ(session.Verify(), VerifyOutcome::NotConnected) << "the target has sent its image";
    EXPECT_EQ(target.Report().readRequests, 1) << "nothing is asked of a target that cannot answer";
    EXPECT_EQ(session.Progress().verifyText, texts::kAllRight) << "the verdict stands meanwhile";
    // The session still reports the board as connected, yet Verify refuses; only a new power-up
    // and connect make Verify possible again.
    EXPECT_TRUE(session.Progress().connected);

    target.PowerUp();
    // Connect succeeds here rather than reporting AlreadyConnected, because the target has powered
    // up again.
    ASSERT_EQ(session.ConnectTarget(), ConnectOutcome::Connected);
    EXPECT_EQ(session.Progress().verifyText, "") << "a new board has no verdict yet";
    EXPECT_EQ(session.Verify(), VerifyOutcome::AllRight);
    EXPECT_EQ(target.Report().readRequests, 2);
    EXPECT_EQ(target.Report().eraseCommands, 1) << "checked, not loaded again";
    // After this read-back the board counts as done: connected turns false, and StartLoading below
    // is refused without an erase.
    EXPECT_FALSE(session.Progress().connected) << "a checked board has sent its image: it is done";
    EXPECT_EQ(session.StartLoading(), StartOutcome::NotConnected);
    EXPECT_TRUE(WorkingFilesOnDisk().empty());
}

// A board that holds another image than the file's, checked without loading it: its differences.
TEST_F(SessionTest, BoardCheckedWithoutALoadShowsWhatItHolds)
{
    const auto loaded = VariedRecords(6);
    ASSERT_NO_FATAL_FAILURE(ChooseFile("old.hex", loaded));
    sim::SimTarget& target = PlugTarget();
    ASSERT_NO_FATAL_FAILURE(LoadRound());

    auto other = loaded;
    // XOR with 0x40 changes only the high hex digit of the byte. For example, 0x12 becomes 0x52,
    // so exactly one digit differs.
    other[2][5] ^= 0x40;
    ASSERT_NO_FATAL_FAILURE(ChooseFile("new.hex", other));
    target.PowerUp();
    ASSERT_EQ(session.ConnectTarget(), ConnectOutcome::Connected);
    // The board still holds the old image, and new.hex is compared against it without loading.
    EXPECT_EQ(session.Verify(), VerifyOutcome::Differences);
    EXPECT_EQ(session.Progress().mismatches, 1) << "one hex digit of one byte";
    EXPECT_EQ(target.Report().Image(), Flatten(loaded)) << "reading changes nothing on the board";
}

struct ChangeCase {
    const char* name;
    // Builds the replacement text of the HEX file from the records it was first written with.
    std::string (*changed)(const std::vector<Record>& records);
};

// gtest prints a parameter through this overload, so failures show the case name instead of raw
// bytes.
void PrintTo(const ChangeCase& c, std::ostream* os)
{
    *os << c.name;
}

class SessionFileChangeTest : public SessionTest, public ::testing::WithParamInterface<ChangeCase> { };

// What is sent and verified is what was checked at Start Loading, whatever happens to the file.
TEST_P(SessionFileChangeTest, FileChangedDuringTheLoadChangesNothingSent)
{
    const auto records = VariedRecords(kRecordCount);
    ASSERT_NO_FATAL_FAILURE(ChooseFile("app.hex", records));
    sim::SimTarget& target = PlugTarget();
    ASSERT_EQ(session.ConnectTarget(), ConnectOutcome::Connected);
    ASSERT_EQ(session.StartLoading(), StartOutcome::Started);
    // The file is overwritten after StartLoading has checked it and before RunLoad sends anything.
    ASSERT_NO_FATAL_FAILURE(WriteTextFile("app.hex", GetParam().changed(records)));

    ASSERT_EQ(session.RunLoad(), LoadOutcome::Completed);
    // The target gets the records checked at StartLoading, not the changed file, and Verify
    // compares against that same image.
    EXPECT_EQ(target.Report().Image(), Flatten(records));
    EXPECT_EQ(target.Report().recordNumbers, OneTo(kRecordCount));
    EXPECT_EQ(session.Verify(), VerifyOutcome::AllRight);
}

// The file gets three extra records, is cut to its first 200 characters, or is emptied. The last
// argument uses each case's name as the test name suffix.
INSTANTIATE_TEST_SUITE_P(Changes, SessionFileChangeTest,
    ::testing::Values(ChangeCase { "records_appended",
                          [](const std::vector<Record>& r) { return HexFileText(r) + HexFileText(VariedRecords(3)); } },
        ChangeCase { "truncated", [](const std::vector<Record>& r) { return HexFileText(r).substr(0, 200); } },
        ChangeCase { "emptied", [](const std::vector<Record>&) { return std::string(); } }),
    [](const auto& info) { return std::string(info.param.name); });

// A toolchain's records without data never reach the target: it gets the data records, numbered
// from 1, and the verification compares exactly those.
TEST_F(SessionTest, ToolchainFileLoadsExactlyItsDataRecords)
{
    const auto records = VariedRecords(kRecordCount);
    // A record with no target data is placed ahead of the data records.
    std::string text = ":020000040000FA\r\n" + HexFileText(records);
    // A type 05 record is inserted just before the last end-of-file record in the text. Together
    // with the first record, that gives the two skipped records.
    text.insert(text.rfind(kEndOfFileRecord), HexRecord(0x05, 0, { 0x00, 0x00, 0x01, 0x41 }) + "\r\n");
    ASSERT_NO_FATAL_FAILURE(WriteTextFile("app.hex", text));
    ASSERT_EQ(session.ChooseHexFile("app.hex"), ChooseOutcome::Opened) << session.HexCheck().problem;
    EXPECT_EQ(session.HexCheck().skipped.size(), 2u);
    sim::SimTarget& target = PlugTarget();
    ASSERT_NO_FATAL_FAILURE(LoadRound());
    // StartLoading checks the file again and finds the same two skipped records.
    EXPECT_EQ(session.HexCheck().skipped.size(), 2u) << "checked again at Start Loading";

    EXPECT_EQ(target.Report().recordNumbers, OneTo(kRecordCount));
    EXPECT_EQ(target.Report().Image(), Flatten(records));
    EXPECT_EQ(session.Verify(), VerifyOutcome::AllRight);
    EXPECT_TRUE(WorkingFilesOnDisk().empty());
}

// A file that took the name of a working file is not ours to delete: the verdict stands, the
// session says that working files are left, and the other file stays as it is.
TEST_F(SessionTest, WorkingFileReplacedByAnotherIsLeftAndReported)
{
    ASSERT_NO_FATAL_FAILURE(ChooseFile("app.hex", VariedRecords(8)));
    PlugTarget();
    ASSERT_NO_FATAL_FAILURE(LoadRound());
    // The name of one working file, taken after the load so the file exists.
    const std::string name = session.WorkingFiles().expected;
    ASSERT_NO_FATAL_FAILURE(WriteTextFile("other", "someone else's"));
    // Another file takes the working file's name. Verify must then neither delete nor change it.
    ASSERT_EQ(std::rename("other", name.c_str()), 0);

    EXPECT_EQ(session.Verify(), VerifyOutcome::AllRight);
    // The verdict is still AllRight, but the session reports that working files remain.
    EXPECT_TRUE(session.WorkingFilesLeft());
    EXPECT_EQ(ReadTextFile(name), "someone else's");
    EXPECT_EQ(WorkingFilesOnDisk(), std::set<std::string> { name });
}

// Image data that spells the read-back end marker verifies like any other.
TEST_F(SessionTest, ImageHoldingTheEndMarkerVerifies)
{
    auto records = VariedRecords(6);
    for (Record& record : records)
        std::copy(wire::kReadBackEnd.begin(), wire::kReadBackEnd.end(), record.begin() + 6);
    // The marker sits in every record at offset 6, and again at the very end of the image, so a
    // reader that stopped at its first match would lose most of the image.
    std::copy(wire::kReadBackEnd.begin(), wire::kReadBackEnd.end(), records.back().end() - 4);
    ASSERT_NO_FATAL_FAILURE(ChooseFile("app.hex", records));
    sim::SimTarget& target = PlugTarget();
    ASSERT_NO_FATAL_FAILURE(LoadRound());
    EXPECT_EQ(target.Report().Image(), Flatten(records));
    EXPECT_EQ(session.Verify(), VerifyOutcome::AllRight);
}

struct TargetCase {
    const char* name;
    void (*fault)(sim::SimOptions&);
    // Frames the target received during the load. It is 41 when one frame is sent twice.
    int framesReceived;
    VerifyOutcome verdict;
    const char* text; // null: some "<n>errors" with n above 0
};

void PrintTo(const TargetCase& c, std::ostream* os)
{
    *os << c.name;
}

class SessionTargetTest : public SessionTest, public ::testing::WithParamInterface<TargetCase> { };

TEST_P(SessionTargetTest, VerdictMatchesWhatTheTargetHolds)
{
    auto options = FastOptions();
    // Each case changes only the target's behaviour. The file and the load are the same for all
    // cases.
    GetParam().fault(options);
    const auto records = VariedRecords(kRecordCount);
    ASSERT_NO_FATAL_FAILURE(ChooseFile("app.hex", records));
    sim::SimTarget& target = PlugTarget(options);
    ASSERT_NO_FATAL_FAILURE(LoadRound());
    EXPECT_EQ(target.Report().framesReceived, GetParam().framesReceived);
    // The faults touch only the read-back or the wire, so the loaded image matches in every case.
    EXPECT_EQ(target.Report().Image(), Flatten(records));

    EXPECT_EQ(session.Verify(), GetParam().verdict);
    const std::string text = session.Progress().verifyText;
    if (GetParam().text != nullptr)
        EXPECT_EQ(text, GetParam().text);
    else
        EXPECT_TRUE(text.ends_with(texts::kErrorsSuffix) && text != "0errors") << text;
    EXPECT_TRUE(WorkingFilesOnDisk().empty());
}

// A changed byte gives 2 mismatches, a dropped byte gives an unknown nonzero count, and 150 stray
// bytes before the start marker, split output and one bad echo all still verify.
INSTANTIATE_TEST_SUITE_P(Targets, SessionTargetTest,
    ::testing::Values(
        TargetCase { "read_back_byte_changed", [](sim::SimOptions& o) { o.faults.corruptReadBackOffset = 100; }, 40,
            VerifyOutcome::Differences, "2errors" },
        // A byte missing from the read-back shifts everything after it.
        TargetCase { "read_back_byte_dropped", [](sim::SimOptions& o) { o.faults.dropReadBackOffset = 600; }, 40,
            VerifyOutcome::Differences, nullptr },
        TargetCase { "bytes_before_the_start_marker", [](sim::SimOptions& o) { o.faults.readBackPreambleBytes = 150; },
            40, VerifyOutcome::AllRight, "All right" },
        // Markers and frames arrive cut anywhere.
        TargetCase { "output_in_pieces", [](sim::SimOptions& o) { o.faults.chunked = true; }, 40,
            VerifyOutcome::AllRight, "All right" },
        // A frame whose echo came back wrong is sent again under the same number.
        TargetCase { "bad_echo_of_frame_7", [](sim::SimOptions& o) { o.faults.corruptEchoFrame = 7; }, 41,
            VerifyOutcome::AllRight, "All right" }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SessionTest, CommandsRefuseUntilTheirPreconditionsHoldInTheirOrder)
{
    // With no port there is nothing to connect.
    EXPECT_EQ(session.ConnectTarget(), ConnectOutcome::PortNotReady);
    // The connection is checked before the file, so this refusal comes while no file is chosen.
    EXPECT_EQ(session.StartLoading(), StartOutcome::NotConnected) << "the target is checked first";
    // Verify checks the file first, so with neither file nor connection it reports NoHexFile.
    EXPECT_EQ(session.Verify(), VerifyOutcome::NoHexFile);

    ASSERT_NO_FATAL_FAILURE(ChooseFile("app.hex", VariedRecords(4)));
    // Once a file is chosen, Verify's next check is the connection.
    EXPECT_EQ(session.Verify(), VerifyOutcome::NotConnected);
    sim::SimTarget& target = PlugTarget();
    ASSERT_EQ(session.ConnectTarget(), ConnectOutcome::Connected);
    EXPECT_EQ(session.ConnectTarget(), ConnectOutcome::AlreadyConnected);
    EXPECT_EQ(session.RunLoad(), LoadOutcome::NotStarted);
    ASSERT_EQ(session.StartLoading(), StartOutcome::Started);
    // Started but not yet run counts as not completed.
    EXPECT_EQ(session.Verify(), VerifyOutcome::LoadNotCompleted) << "the load has not run";
    ASSERT_EQ(session.RunLoad(), LoadOutcome::Completed);
    // A second start after a completed load is refused without a second erase, as the erase count
    // shows.
    EXPECT_EQ(session.StartLoading(), StartOutcome::LoadDone);
    EXPECT_EQ(target.Report().eraseCommands, 1);
    // None of the refused Verify calls sent a read request.
    EXPECT_EQ(target.Report().readRequests, 0) << "a refused Verify sends nothing";
}

TEST_F(SessionTest, FileChangedIntoOneThatWouldNotLoadIsRefusedBeforeTheErase)
{
    ASSERT_NO_FATAL_FAILURE(ChooseFile("app.hex", VariedRecords(2)));
    sim::SimTarget& target = PlugTarget();
    ASSERT_EQ(session.ConnectTarget(), ConnectOutcome::Connected);
    const auto records = VariedRecords(2);
    // The file is rewritten with two data records, and the check stops at its second line. The
    // target is already connected, so the check must come before the erase.
    ASSERT_NO_FATAL_FAILURE(WriteTextFile("app.hex",
        DataRecord(0, records[0]) + "\r\n" + HexRecord(0x00, 0x10, { 1, 2, 3, 4, 5, 6, 7, 8 }) + "\r\n"
            + std::string(kEndOfFileRecord) + "\r\n"));

    EXPECT_EQ(session.StartLoading(), StartOutcome::HexRefused);
    EXPECT_EQ(session.HexCheck().line, 2);
    // The wait ends without an erase reaching the target: the refusal came first.
    EXPECT_FALSE(target.WaitFor([](const sim::SimReport& r) { return r.eraseCommands > 0; }, 300));
    EXPECT_TRUE(WorkingFilesOnDisk().empty());
    EXPECT_EQ(session.RunLoad(), LoadOutcome::NotStarted);
}

// An erase fault and the StartOutcome that StartLoading must report for it.
struct EraseCase {
    const char* name;
    void (*fault)(sim::SimOptions&);
    StartOutcome outcome;
};

void PrintTo(const EraseCase& c, std::ostream* os)
{
    *os << c.name;
}

class SessionEraseTest : public SessionTest, public ::testing::WithParamInterface<EraseCase> { };

// A target that never answered, one that refused and one that restarted are told apart, and none
// lets the load start.
TEST_P(SessionEraseTest, FailedEraseStartsNoLoadAndLeavesNoFiles)
{
    auto options = FastOptions();
    GetParam().fault(options);
    ASSERT_NO_FATAL_FAILURE(ChooseFile("app.hex", VariedRecords(4)));
    sim::SimTarget& target = PlugTarget(options);
    ASSERT_EQ(session.ConnectTarget(), ConnectOutcome::Connected);
    // Far longer than the target's erase; a silent target ends the wait this soon.
    session.SetEraseTimeLimit(std::chrono::milliseconds(400));

    // The three failures are reported as three different outcomes.
    EXPECT_EQ(session.StartLoading(), GetParam().outcome);
    EXPECT_EQ(session.RunLoad(), LoadOutcome::NotStarted);
    // No frame is sent after a failed erase.
    EXPECT_EQ(target.Report().framesReceived, 0);
    EXPECT_TRUE(WorkingFilesOnDisk().empty());
}

// A wrong reply, no reply, and a restart on the first erase.
INSTANTIATE_TEST_SUITE_P(Replies, SessionEraseTest,
    ::testing::Values(EraseCase { "wrong_reply", [](sim::SimOptions& o) { o.faults.wrongEraseReply = true; },
                          StartOutcome::EraseRefused },
        EraseCase { "no_reply", [](sim::SimOptions& o) { o.faults.noEraseReply = true; }, StartOutcome::EraseNoReply },
        EraseCase { "target_restarted", [](sim::SimOptions& o) { o.faults.restartOnEraseCount = 1; },
            StartOutcome::TargetRestarted }),
    [](const auto& info) { return std::string(info.param.name); });

// The restarted target is connected anew, as after its first power-up, and then loads.
TEST_F(SessionTest, TargetThatRestartedOnTheEraseIsConnectedAnew)
{
    auto options = FastOptions();
    // The target restarts on its first erase command.
    options.faults.restartOnEraseCount = 1;
    ASSERT_NO_FATAL_FAILURE(ChooseFile("app.hex", VariedRecords(4)));
    sim::SimTarget& target = PlugTarget(options);
    ASSERT_EQ(session.ConnectTarget(), ConnectOutcome::Connected);

    EXPECT_EQ(session.StartLoading(), StartOutcome::TargetRestarted);
    // A restart ends the connection, so the target must be connected anew.
    EXPECT_FALSE(session.Progress().connected);
    // The erase count stays at 1: this second start sent nothing.
    EXPECT_EQ(session.StartLoading(), StartOutcome::NotConnected) << "no erase goes to a target not connected";
    EXPECT_EQ(target.Report().eraseCommands, 1);

    ASSERT_NO_FATAL_FAILURE(LoadRound());
    EXPECT_EQ(session.Verify(), VerifyOutcome::AllRight);
    // One acknowledgement for each connect: the first one and the one after the restart.
    EXPECT_EQ(target.Report().acknowledgements, 2);
}

TEST_F(SessionTest, CancelledConnectLeavesTheTargetNotConnected)
{
    auto options = FastOptions();
    // The target stays silent until PowerUp is called, so connecting has to wait.
    options.waitForPowerUp = true;
    ASSERT_NO_FATAL_FAILURE(ChooseFile("app.hex", VariedRecords(4)));
    sim::SimTarget& target = PlugTarget(options);
    int asked = 0;
    // The hook returns true on its first call and false on its second, so the connect is cancelled
    // on its second wait.
    session.SetWaitHook([&] { return ++asked < 2; });

    // Cancelling leaves the target unacknowledged and the session not connected.
    EXPECT_EQ(session.ConnectTarget(), ConnectOutcome::Cancelled);
    EXPECT_FALSE(session.Progress().connected);
    EXPECT_EQ(session.StartLoading(), StartOutcome::NotConnected);
    EXPECT_EQ(target.Report().acknowledgements, 0);

    // The user tries again, and this time powers the target up.
    session.SetWaitHook(nullptr);
    // Powered up before the connect starts, so the connect succeeds without the earlier hook.
    target.PowerUp();
    EXPECT_EQ(session.ConnectTarget(), ConnectOutcome::Connected);
}

TEST_F(SessionTest, CancelledLoadIsNoLoadAndNeedsANewStart)
{
    auto options = FastOptions();
    options.faults.stopAfterFrames = 5;
    ASSERT_NO_FATAL_FAILURE(ChooseFile("app.hex", VariedRecords(kRecordCount)));
    sim::SimTarget& target = PlugTarget(options);
    ASSERT_EQ(session.ConnectTarget(), ConnectOutcome::Connected);
    ASSERT_EQ(session.StartLoading(), StartOutcome::Started);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(40);
    // The load continues while the target has fewer than 5 frames. Once the fifth arrives and the
    // target stops, the hook returns false and the session takes that as a cancel. The deadline
    // ends a wait that would otherwise hang.
    session.SetWaitHook([&target, deadline] {
        return target.Report().framesReceived < 5 && std::chrono::steady_clock::now() < deadline;
    });

    // A cancelled load reports no completion and leaves no working files.
    EXPECT_EQ(session.RunLoad(), LoadOutcome::Cancelled);
    EXPECT_EQ(recorder.completions, 0);
    EXPECT_FALSE(session.Progress().loadFinished);
    EXPECT_TRUE(WorkingFilesOnDisk().empty());
    EXPECT_EQ(session.RunLoad(), LoadOutcome::NotStarted);
    // The board is left half loaded: the connection ended with the load.
    EXPECT_FALSE(session.Progress().connected);
    // The connection ended with the load, so Verify is refused.
    EXPECT_EQ(session.Verify(), VerifyOutcome::NotConnected);
    EXPECT_EQ(session.StartLoading(), StartOutcome::NotConnected);
    target.PowerUp();
    // Without the frame condition, the reconnect runs until the target answers or the deadline
    // passes.
    session.SetWaitHook([deadline] { return std::chrono::steady_clock::now() < deadline; });
    EXPECT_EQ(session.ConnectTarget(), ConnectOutcome::Connected) << "a fresh handshake, not already connected";
}

// A refused erase is an answer: the link stays up and Start Loading tries again.
TEST_F(SessionTest, RefusedEraseKeepsTheConnectionForAnotherTry)
{
    auto options = FastOptions();
    options.faults.wrongEraseReply = true;
    ASSERT_NO_FATAL_FAILURE(ChooseFile("app.hex", VariedRecords(4)));
    sim::SimTarget& target = PlugTarget(options);
    ASSERT_EQ(session.ConnectTarget(), ConnectOutcome::Connected);
    EXPECT_EQ(session.StartLoading(), StartOutcome::EraseRefused);
    // A refused erase leaves the connection up, so the next StartLoading sends a second erase
    // without a new connect.
    EXPECT_TRUE(session.Progress().connected);
    EXPECT_EQ(session.ConnectTarget(), ConnectOutcome::AlreadyConnected);
    EXPECT_EQ(session.StartLoading(), StartOutcome::EraseRefused);
    EXPECT_EQ(target.Report().eraseCommands, 2);
}

// A target that goes silent, the StartLoading and RunLoad outcomes expected, and whether the reply
// time limit was the cause.
struct SilenceCase {
    const char* name;
    void (*fault)(sim::SimOptions&);
    StartOutcome start;
    LoadOutcome load;
    bool silence; // ended by the silence, not by the erase's time limit
};

void PrintTo(const SilenceCase& c, std::ostream* os)
{
    *os << c.name;
}

class SessionSilenceTest : public SessionTest, public ::testing::WithParamInterface<SilenceCase> { };

// Once connected, the reply time limit ends an action on a target that does not answer, and the
// connection with it: the erase as a whole, the load once the target is silent that long.
TEST_P(SessionSilenceTest, SilentTargetEndsTheActionAtTheReplyTimeLimit)
{
    auto options = FastOptions();
    GetParam().fault(options);
    ASSERT_NO_FATAL_FAILURE(ChooseFile("app.hex", VariedRecords(kRecordCount)));
    PlugTarget(options);
    // 300 ms of silence ends the action in progress.
    session.SetReplyTimeout(std::chrono::milliseconds(300));
    ASSERT_EQ(session.ConnectTarget(), ConnectOutcome::Connected);

    const StartOutcome started = session.StartLoading();
    EXPECT_EQ(started, GetParam().start);
    if (started == StartOutcome::Started) {
        EXPECT_EQ(session.RunLoad(), GetParam().load);
    }
    // The erase that gets no answer is ended by its own time limit and does not count as a reply
    // timeout. Silence during the load does.
    EXPECT_EQ(session.ReplyTimedOut(), GetParam().silence);
    EXPECT_FALSE(session.Progress().connected);
    // Either way the connection ends and the session is back to Idle.
    EXPECT_EQ(session.Progress().stage, SessionStage::Idle);
    EXPECT_TRUE(WorkingFilesOnDisk().empty());
}

// No answer to the erase, and silence after 3 frames of the load.
INSTANTIATE_TEST_SUITE_P(Silences, SessionSilenceTest,
    ::testing::Values(SilenceCase { "erase_never_answered", [](sim::SimOptions& o) { o.faults.noEraseReply = true; },
                          StartOutcome::EraseNoReply, LoadOutcome::NotStarted, false },
        SilenceCase { "silent_after_3_frames", [](sim::SimOptions& o) { o.faults.stopAfterFrames = 3; },
            StartOutcome::Started, LoadOutcome::NoReply, true }),
    [](const auto& info) { return std::string(info.param.name); });

// The limit is on silence, not on an action's length: a load and read-back on a paced line last far
// longer than the limit, and the wait for the power-up is not bound by it at all.
TEST_F(SessionTest, ReplyTimeLimitCountsOnlySilence)
{
    auto options = FastOptions();
    // At 38400 baud the load and read-back take far longer than the 150 ms limit.
    options.baud = 38400;
    options.waitForPowerUp = true;
    ASSERT_NO_FATAL_FAILURE(ChooseFile("app.hex", VariedRecords(kRecordCount)));
    sim::SimTarget& target = PlugTarget(options);
    // Shorter than the whole load, so the load only passes if the limit counts silence and not the
    // action's length.
    session.SetReplyTimeout(std::chrono::milliseconds(150));
    int waits = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(40);
    session.SetWaitHook([&] {
        // Powered up only after the wait for it has outlasted the limit several times.
        if (++waits == 6)
            target.PowerUp();
        return std::chrono::steady_clock::now() < deadline;
    });
    ASSERT_EQ(session.ConnectTarget(), ConnectOutcome::Connected);
    ASSERT_EQ(session.StartLoading(), StartOutcome::Started);
    EXPECT_EQ(session.RunLoad(), LoadOutcome::Completed);
    EXPECT_EQ(session.Verify(), VerifyOutcome::AllRight);
    EXPECT_FALSE(session.ReplyTimedOut());
    const RoundTimes times = session.Times();
    // The power-up wait took more than 0.4 s, longer than the limit, yet the connect did not time
    // out.
    EXPECT_GT(times.powerUp, 0.4);
    // Loading 40 records at this rate takes longer than the erase.
    EXPECT_GT(times.load, times.erase) << "40 records on a paced line";
    EXPECT_GT(times.readBack, 0.0);
}

// A step that fails on the file layer ends the load instead of leaving the loop spinning.
TEST_F(SessionTest, HexFileThatCannotBeReadEndsTheLoad)
{
    ASSERT_NO_FATAL_FAILURE(ChooseFile("app.hex", VariedRecords(4)));
    PlugTarget();
    ASSERT_EQ(session.ConnectTarget(), ConnectOutcome::Connected);
    ASSERT_EQ(session.StartLoading(), StartOutcome::Started);
    // The probe reaches into the session's state and closes the HEX file after StartLoading, so
    // the next read from it fails.
    SessionProbe::State(session).hexFile.Close();

    // The load ends with HexReadFailed, reports no finished load, and removes its working files.
    EXPECT_EQ(session.RunLoad(), LoadOutcome::HexReadFailed);
    EXPECT_FALSE(session.Progress().loadFinished);
    EXPECT_TRUE(WorkingFilesOnDisk().empty());
}

// The read-back writes the end marker's characters after the image's own; when the marker comes
// in two receives, the count stands beyond the total for a step. What is shown stops at the total.
TEST_F(SessionTest, ShownProgressNeverPassesItsTotal)
{
    sim::SimTarget& target = PlugTarget();
    LoaderState& state = SessionProbe::State(session);
    state.phase = Phase::ReadingBack;
    state.progressTotal = 9900.0f;
    // 6 past the total of 9900: the end marker's characters counted beyond the image.
    state.progressDone = 9906.0f;
    ASSERT_EQ(session.ResetCom(target.LoaderPath()), PortOutcome::Ok); // publishes the progress

    const SessionProgress shown = session.Progress();
    // Done is clamped to 9900. Percent reads 100 either way, so the done value is what shows the
    // clamp.
    EXPECT_EQ(shown.done, 9900.0f);
    EXPECT_EQ(shown.total, 9900.0f);
    EXPECT_EQ(shown.percent, 100);
    EXPECT_EQ(recorder.lastDone, 9900.0f);
}

TEST_F(SessionTest, ResetComReopensThePortOrSaysWhy)
{
    // The no-port text is refused before any open is tried.
    EXPECT_EQ(session.ResetCom(std::string(texts::kNoPortText)), PortOutcome::NoPortChosen);
    sim::SimTarget& target = PlugTarget();
    EXPECT_TRUE(session.Progress().portReady);
    EXPECT_EQ(session.PortDevicePath(), target.LoaderPath());
    EXPECT_EQ(session.ResetCom(target.LoaderPath()), PortOutcome::Ok) << "the same port again";

    ASSERT_EQ(session.ConnectTarget(), ConnectOutcome::Connected);
    // Reopening the same port keeps the connection.
    EXPECT_EQ(session.ResetCom(target.LoaderPath()), PortOutcome::Ok);
    EXPECT_TRUE(session.Progress().connected) << "the same port keeps its target";

    // A failed open of another port drops both the open port and the connection.
    EXPECT_EQ(session.ResetCom("COMx"), PortOutcome::OpenFailed) << "port 0 does not exist";
    EXPECT_FALSE(session.Progress().connected) << "another port's target is not this one's";
    EXPECT_FALSE(session.Progress().portReady);
    // With no port open, connect is refused.
    EXPECT_EQ(session.ConnectTarget(), ConnectOutcome::PortNotReady);
}

// What a failed open tried and why, in the system's words; a later open that works clears it.
TEST_F(SessionTest, FailedOpenSaysWhichDeviceAndTheSystemsReason)
{
    ASSERT_NO_FATAL_FAILURE(WriteTextFile("plain-file", "not a serial device"));
    const std::string missing = scratch.Path() + "/no-such-port";
    const std::string plain = scratch.Path() + "/plain-file";

    EXPECT_EQ(session.ResetCom(missing), PortOutcome::OpenFailed);
    EXPECT_EQ(session.LastPortFailure().portTried, missing);
    EXPECT_EQ(session.LastPortFailure().kind, PortError::NoSuchDevice);
    // The text is the system's message for ENOENT, the error a missing device path gives.
    EXPECT_EQ(session.LastPortFailure().systemText, std::generic_category().message(ENOENT));

    EXPECT_EQ(session.SetUpPort(plain), PortOutcome::OpenFailed);
    EXPECT_EQ(session.LastPortFailure().portTried, plain);
    // A plain file opens but is not a terminal, and it is not left open.
    EXPECT_EQ(session.LastPortFailure().kind, PortError::NotATerminal);
    EXPECT_FALSE(session.LastPortFailure().systemText.empty());
    EXPECT_FALSE(session.PortOpen());

    sim::SimTarget& target = PlugTarget();
    // A successful open clears the failure, both its kind and its text.
    EXPECT_EQ(session.LastPortFailure().kind, PortError::None);
    EXPECT_EQ(session.LastPortFailure().systemText, "");
    EXPECT_TRUE(session.PortOpen());
    EXPECT_EQ(session.PortDevicePath(), target.LoaderPath());
}

// Every wait of an action sees the action's stage in the published progress; between actions
// the stage is Idle.
TEST_F(SessionTest, ProgressNamesTheStageOfTheRunningAction)
{
    ASSERT_NO_FATAL_FAILURE(ChooseFile("app.hex", VariedRecords(6)));
    PlugTarget();
    std::vector<SessionStage> seen;
    session.SetWaitHook([&] {
        // Records each change of stage seen from inside the wait, without repeats. Returning true
        // keeps every action running.
        const SessionStage stage = session.Progress().stage;
        if (seen.empty() || seen.back() != stage)
            seen.push_back(stage);
        return true;
    });
    // Runs one action and returns the stages its waits saw. It also checks that the stage is Idle
    // once the action returns.
    const auto stagesOf = [&](auto action) {
        seen.clear();
        action();
        EXPECT_EQ(session.Progress().stage, SessionStage::Idle);
        return seen;
    };
    using S = std::vector<SessionStage>;

    // Connect waits only in WaitingForPowerUp.
    EXPECT_EQ(stagesOf([&] { EXPECT_EQ(session.ConnectTarget(), ConnectOutcome::Connected); }),
        S { SessionStage::WaitingForPowerUp });
    EXPECT_EQ(stagesOf([&] { EXPECT_EQ(session.StartLoading(), StartOutcome::Started); }), S { SessionStage::Erasing });
    EXPECT_EQ(stagesOf([&] { EXPECT_EQ(session.RunLoad(), LoadOutcome::Completed); }), S { SessionStage::Loading });
    // Verify reads back first, then verifies.
    EXPECT_EQ(stagesOf([&] { EXPECT_EQ(session.Verify(), VerifyOutcome::AllRight); }),
        (S { SessionStage::ReadingBack, SessionStage::Verifying }));
}

// A ResetCom text and the device path it must give.
struct PortTextCase {
    const char* text;
    const char* device;
};

// Tests a plain function, so no session or scratch directory is needed.
class ResetComTextTest : public ::testing::TestWithParam<PortTextCase> { };

TEST_P(ResetComTextTest, NamesTheDeviceTheBoxHasAlwaysMeant)
{
    EXPECT_EQ(PortPathFromResetComText(GetParam().text), GetParam().device);
}

// COMn gives ttySn-1, for example COM3 gives ttyS2 and COM12 gives ttyS11. The leading letters are
// not checked (XYZ7, com7), an empty text or bare COM gives ttyS0, and a device path is kept as it
// is.
INSTANTIATE_TEST_SUITE_P(Texts, ResetComTextTest,
    ::testing::Values(PortTextCase { "COM3", "/dev/ttyS2" }, PortTextCase { "COM12", "/dev/ttyS11" },
        PortTextCase { "COM1", "/dev/ttyS0" }, PortTextCase { "XYZ7", "/dev/ttyS6" },
        PortTextCase { "com7", "/dev/ttyS6" },
        PortTextCase { "COM", "/dev/ttyS0" }, PortTextCase { "", "/dev/ttyS0" },
        PortTextCase { "COM123", "/dev/ttyS0" }, PortTextCase { "COMx", "" }, PortTextCase { "COM1x", "/dev/ttyS9" },
        PortTextCase { "/dev/ttyUSB0", "/dev/ttyUSB0" }));

} // namespace
