// The form's logic on a fake window: what each field shows and when, the commands' preconditions
// and messages in their order, whole rounds against the simulated target, Cancel, closing during
// an action, and the simulated board of --simulate.
#include "FakeView.h"
#include "TestTarget.h"

#include "engine/Texts.h"
#include "form/FormTexts.h"
#include "form/IdleSteps.h"
#include "form/SimulatedBoard.h"
#include "support/HexWriter.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using F = FormField;

std::string WriteTextFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return path;
}

// A port text that names no port of this machine, and the line under a box that says why it
// failed. A device path where nothing is; Windows has no device paths: there the start port's
// path names no port, and the port box, which reads a path as COM1, gets a COM port that cannot
// exist.
struct MissingPort {
    std::string text;
    std::string line;
};

MissingPort MissingStartPort(const std::string& folder)
{
    const std::string path = (std::filesystem::path(folder) / "no-port").string();
#ifdef _WIN32
    return { path, path + ": names no port" };
#else
    return { path, path + ": no such device" };
#endif
}

MissingPort MissingBoxPort(const std::string& folder)
{
#ifdef _WIN32
    (void)folder;
    return { "COM0", "COM0: names no port" };
#else
    return { folder + "/gone", folder + "/gone: no such device" };
#endif
}

std::vector<Shown> Nothing()
{
    return {};
}
std::vector<Shown> Only(const Shown& shown)
{
    return { shown };
}
std::vector<Shown> BeepThen(const Shown& box)
{
    return { Beeped(), box };
}

class FormLogicTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(folder.Path().empty()); }

    // The initial update on a port that is not there: no port of the machine is touched. The box
    // names the port tried and why, on a line of its own.
    void StartWithoutPort()
    {
        const MissingPort port = MissingStartPort(folder.Path());
        desk.form.SetStartPort(port.text);
        desk.form.OnInitialUpdate();
        ASSERT_TRUE(desk.view.Settle());
        ASSERT_EQ(desk.view.Take(), Only(AppBox(std::string(texts::kCannotOpenCom) + "\n" + port.line)));
    }

    // What a command brought once its job has ended.
    template <typename Command> std::vector<Shown> AnswerTo(Command command)
    {
        (desk.form.*command)();
        if (!desk.view.Settle())
            return { { Shown::What::Beep, "never ended" } };
        return desk.view.Take();
    }

    std::vector<Shown> ResetComTo(const std::string& portText)
    {
        desk.view.fields[F::Port] = portText; // typed into the port box
        return AnswerTo(&FormLogic::OnResetCom);
    }

    std::vector<Shown> Browse(const std::string& path)
    {
        desk.view.nextAnswer = path;
        return AnswerTo(&FormLogic::OnBrowse);
    }

    std::string HexFile(std::size_t records, const std::string& name = "firmware.hex") const
    {
        // Joined as the platform joins paths: the form shows the path it opened that way.
        return WriteTextFile((std::filesystem::path(folder.Path()) / name).string(), HexFileText(TestImage(records)));
    }

    // A simulated target cabled to the form.
    std::unique_ptr<sim::SimTarget> Plug(const sim::SimOptions& options = FastSimOptions())
    {
        auto target = PlugTestTarget(options);
        if (target != nullptr)
            CableTo(desk.form, *target);
        return target;
    }

    // A board that stays silent until it is powered up, cabled to the form on the port applied.
    std::unique_ptr<sim::SimTarget> PlugUnpoweredBoard()
    {
        sim::SimOptions options = FastSimOptions();
        options.waitForPowerUp = true;
        auto target = Plug(options);
        if (target != nullptr) {
            EXPECT_EQ(ResetComTo(PortTextOf(*target)), Nothing());
        }
        return target;
    }

    // A target plugged in, the file chosen and the target connected: the start of every round.
    std::unique_ptr<sim::SimTarget> Connected(const sim::SimOptions& options, std::size_t records)
    {
        auto target = Plug(options);
        EXPECT_NE(target, nullptr);
        if (target == nullptr)
            return nullptr;
        EXPECT_EQ(ResetComTo(PortTextOf(*target)), Nothing());
        EXPECT_EQ(Browse(HexFile(records)), Nothing());
        EXPECT_EQ(AnswerTo(&FormLogic::OnConnectTarget), BeepThen(ViewBox(texts::kTargetConnected)));
        return target;
    }

    int WorkingFiles() const
    {
        return static_cast<int>(
            folder.FilesStartingWith("writehex_").size() + folder.FilesStartingWith("readhex_").size());
    }

    TempDir folder;
    FormDesk desk;
};

TEST_F(FormLogicTest, InitialUpdateFillsTheFieldsAndOpensTheStartPort)
{
    EXPECT_EQ(desk.form.StartPort(), texts::kFirstPort) << "COM1 unless the program sets another";
    const auto target = Plug();
    ASSERT_NE(target, nullptr);
    desk.form.SetStartPort(PortTextOf(*target));
    desk.form.OnInitialUpdate();
    EXPECT_TRUE(desk.view.busy) << "the port is opened by a job";
    ASSERT_TRUE(desk.view.Settle());

    EXPECT_EQ(desk.view.Take(), Nothing());
    const std::map<FormField, std::string> expected { { F::Connection, std::string(texts::kNotConnected) },
        { F::Records, "0" }, { F::Percent, "%" }, { F::HexFile, std::string(texts::kNotOpened) }, { F::Verify, "" },
        { F::Port, PortTextOf(*target) }, { F::Activity, "" }, { F::BoardCounts, "Passed: 0   Failed: 0" } };
    EXPECT_EQ(desk.view.fields, expected) << "and nothing beside Cancel";
    EXPECT_EQ(desk.view.progressBar, 0);
    EXPECT_TRUE(desk.form.GetSession().Progress().portReady);
    EXPECT_FALSE(desk.view.busy);
    EXPECT_FALSE(desk.view.timerPeriod) << "no refresh while nothing runs";
}

// Without a ready port, a target or a file, each command answers with its first failed
// precondition only, and changes nothing.
TEST_F(FormLogicTest, PreconditionsAnswerInTheirOrder)
{
    ASSERT_NO_FATAL_FAILURE(StartWithoutPort());
    EXPECT_EQ(desk.view.Field(F::Port), MissingStartPort(folder.Path()).text) << "the port box keeps the start port";
    EXPECT_EQ(AnswerTo(&FormLogic::OnConnectTarget), Only(AppBox(texts::kPortNotSetUp)));
    EXPECT_EQ(AnswerTo(&FormLogic::OnStartLoading), Only(AppBox(texts::kNotConnectedYet)));
    EXPECT_EQ(AnswerTo(&FormLogic::OnVerify), Only(AppBox(texts::kHexNotOpened)));
    EXPECT_EQ(desk.view.Field(F::Connection), texts::kNotConnected);

    // A cancelled Browse at the start empties the field that said "Not opened".
    EXPECT_EQ(Browse(""), Nothing());
    EXPECT_EQ(desk.view.Field(F::HexFile), "");
    ASSERT_EQ(desk.view.asked.size(), 1u);
    EXPECT_EQ(desk.view.asked[0].title, "Select the Hex file");
    EXPECT_EQ(desk.view.asked[0].filterName, "Hex Files (*.Hex)");
    EXPECT_EQ(desk.view.asked[0].pattern, "*.hex");

    const std::string good = HexFile(3, "good.hex");
    EXPECT_EQ(Browse(good), Nothing());
    EXPECT_EQ(desk.view.Field(F::HexFile), good);
    EXPECT_EQ(AnswerTo(&FormLogic::OnStartLoading), Only(AppBox(texts::kNotConnectedYet)));
    // Verify reads a board once it is connected, and connecting needs the port.
    EXPECT_EQ(AnswerTo(&FormLogic::OnVerify), Only(AppBox(texts::kPortNotSetUp)));
    EXPECT_EQ(desk.view.Field(F::Verify), "");

    // A file that would not load as written, or cannot be read: where and why; the earlier stays.
    std::string bad = HexFileText(TestImage(2));
    bad[9] = bad[9] == '0' ? '1' : '0';
    const std::vector<Shown> refused = Browse(WriteTextFile(folder.Path() + "/bad.hex", bad));
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].what, Shown::What::ApplicationBox);
    EXPECT_EQ(refused[0].text.rfind("bad.hex: line 1", 0), 0u) << refused[0].text;
    const std::vector<Shown> missing = Browse(folder.Path() + "/missing.hex");
    ASSERT_EQ(missing.size(), 1u);
    EXPECT_EQ(missing[0].text.rfind("missing.hex: does not exist", 0), 0u) << missing[0].text;
    EXPECT_EQ(desk.view.Field(F::HexFile), good);
}

// A failed Re-Set COM leaves " " in the port box, which then asks for a port; a device path opens.
TEST_F(FormLogicTest, ResetComSaysWhatFailedAndLeavesABlankPort)
{
    ASSERT_NO_FATAL_FAILURE(StartWithoutPort());
    EXPECT_EQ(ResetComTo("COMx"), Only(AppBox(std::string(texts::kCannotOpenComPort) + "\nCOMx: names no port")))
        << "port 0 does not exist";
    EXPECT_EQ(desk.view.Field(F::Port), " ");
    EXPECT_EQ(AnswerTo(&FormLogic::OnResetCom), Only(AppBox(texts::kSelectPort)));
    EXPECT_EQ(desk.view.Field(F::Port), " ");
    EXPECT_FALSE(desk.form.GetSession().Progress().portReady);

    const auto target = Plug();
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(ResetComTo(PortTextOf(*target)), Nothing());
    EXPECT_EQ(desk.view.Field(F::Port), PortTextOf(*target));
    EXPECT_EQ(desk.form.GetSession().PortDevicePath(), PortTextOf(*target));
    EXPECT_EQ(AnswerTo(&FormLogic::OnResetCom), Nothing()) << "the same port again: closed and reopened";
    EXPECT_TRUE(desk.form.GetSession().Progress().portReady);
}

// Connect, load, verify; then the next board in the same form, with a verdict of its own.
TEST_F(FormLogicTest, WholeRoundThenASecondOne)
{
    ASSERT_NO_FATAL_FAILURE(StartWithoutPort());
    const auto target = Connected(FastSimOptions(), 24);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(desk.view.Field(F::Connection), texts::kConnected);
    EXPECT_EQ(desk.view.Field(F::Percent), "0%");
    EXPECT_EQ(AnswerTo(&FormLogic::OnConnectTarget), Only(AppBox(texts::kAlreadyConnected)));

    EXPECT_EQ(AnswerTo(&FormLogic::OnStartLoading), BeepThen(ViewBox(texts::kLoadingCompleted)));
    EXPECT_EQ(desk.view.Field(F::Records), "24");
    EXPECT_EQ(desk.view.Field(F::Percent), "100%");
    EXPECT_EQ(desk.view.Field(F::Activity), texts::kLoading);
    EXPECT_EQ(desk.view.Field(F::Verify), "");
    EXPECT_EQ(desk.view.progressBar, 100);
    EXPECT_EQ(target->Report().Image(), TestImage(24));
    EXPECT_EQ(AnswerTo(&FormLogic::OnStartLoading), Only(AppBox(texts::kLoadingDone)));

    EXPECT_EQ(AnswerTo(&FormLogic::OnVerify), Nothing());
    EXPECT_EQ(desk.view.Field(F::Verify), texts::kAllRight);
    EXPECT_EQ(desk.view.Field(F::Records), "24") << "kept as the load left it";
    EXPECT_EQ(WorkingFiles(), 0);

    sim::SimOptions altered = FastSimOptions();
    altered.faults.corruptReadBackOffset = 37;
    const auto next = Connected(altered, 24);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(desk.view.Field(F::Verify), "");
    EXPECT_EQ(AnswerTo(&FormLogic::OnStartLoading), BeepThen(ViewBox(texts::kLoadingCompleted)));
    EXPECT_EQ(AnswerTo(&FormLogic::OnVerify), Nothing());
    const int mismatches = desk.form.GetSession().Progress().mismatches;
    EXPECT_GT(mismatches, 0);
    EXPECT_EQ(desk.view.Field(F::Verify), std::to_string(mismatches) + std::string(texts::kErrorsSuffix));
    EXPECT_EQ(WorkingFiles(), 0);
}

// While Connect Target waits: buttons off, Cancel offered, the line says what it waits for, the
// timer runs. A cancelled connect says nothing and leaves the target not connected.
TEST_F(FormLogicTest, ConnectWaitsSaysForWhatAndCancels)
{
    ASSERT_NO_FATAL_FAILURE(StartWithoutPort());
    const auto target = PlugUnpoweredBoard();
    ASSERT_NE(target, nullptr);

    desk.form.OnConnectTarget();
    EXPECT_TRUE(desk.view.busy);
    EXPECT_TRUE(desk.view.cancelEnabled);
    EXPECT_EQ(desk.view.Field(F::Waiting), formtexts::kPowerUpNow);
    EXPECT_EQ(desk.view.timerPeriod, std::chrono::milliseconds(200));
    const int connectionWrites = desk.view.writes[F::Connection];
    ASSERT_TRUE(desk.view.TickUntil([&] { return desk.view.writes[F::Connection] > connectionWrites; }));
    EXPECT_EQ(desk.view.Field(F::Waiting), formtexts::kPowerUpNow) << "the session waits for the power-up";
    desk.form.OnConnectTarget(); // ignored while busy
    desk.form.OnCancel();
    EXPECT_FALSE(desk.view.cancelEnabled);
    ASSERT_TRUE(desk.view.Settle());
    EXPECT_EQ(desk.view.Take(), Nothing());
    EXPECT_EQ(desk.view.Field(F::Connection), texts::kNotConnected);
    EXPECT_EQ(desk.view.Field(F::Waiting), "");
    EXPECT_FALSE(desk.view.busy);
    EXPECT_FALSE(desk.view.timerPeriod);
    EXPECT_EQ(AnswerTo(&FormLogic::OnStartLoading), Only(AppBox(texts::kNotConnectedYet)));

    desk.form.OnConnectTarget();
    target->PowerUp();
    ASSERT_TRUE(desk.view.Settle());
    EXPECT_EQ(desk.view.Take(), BeepThen(ViewBox(texts::kTargetConnected)));
}

// A failed erase says on a second line whether the target answered wrongly or not at all. A
// refused erase may be tried again at once; a stopped one needs the board connected anew.
TEST_F(FormLogicTest, FailedEraseSaysWhyAndWhatComesNext)
{
    ASSERT_NO_FATAL_FAILURE(StartWithoutPort());
    sim::SimOptions wrong = FastSimOptions();
    wrong.faults.wrongEraseReply = true;
    auto target = Connected(wrong, 5);
    ASSERT_NE(target, nullptr);
    const std::string refused = std::string(texts::kEraseFails) + "\nThe target answered the erase command with a wrong reply.";
    EXPECT_EQ(AnswerTo(&FormLogic::OnStartLoading), Only(ViewBox(refused)));
    EXPECT_EQ(desk.view.Field(F::Connection), texts::kConnected) << "the target answered: the link is up";
    EXPECT_EQ(AnswerTo(&FormLogic::OnStartLoading), Only(ViewBox(refused)));
    EXPECT_EQ(target->Report().eraseCommands, 2);

    sim::SimOptions silent = FastSimOptions();
    silent.faults.noEraseReply = true;
    silent.faultyBoard = 1;
    target = Connected(silent, 5);
    ASSERT_NE(target, nullptr);
    desk.form.OnStartLoading();
    EXPECT_EQ(desk.view.Field(F::Waiting), formtexts::kErasingTarget);
    ASSERT_TRUE(desk.view.TickUntil([&] { return target->Report().eraseCommands >= 1; }));
    ASSERT_TRUE(desk.view.TickUntil([&] { return desk.form.GetSession().Progress().stage == SessionStage::Erasing; }));
    desk.form.OnTimer();
    EXPECT_EQ(desk.view.Field(F::Waiting).rfind(formtexts::kErasingTarget, 0), 0u) << "the session waits for the erase";
    desk.form.OnCancel();
    ASSERT_TRUE(desk.view.Settle());
    EXPECT_EQ(desk.view.Take(),
        Only(ViewBox(std::string(texts::kEraseFails) + "\nThe erase was stopped before the target answered.")));
    EXPECT_EQ(desk.view.Field(F::Connection), texts::kNotConnected) << "the board may be half erased";

    // The next board on the same line: Connect Target takes it, and the load goes through.
    desk.form.OnConnectTarget();
    target->PowerUp();
    ASSERT_TRUE(desk.view.Settle());
    EXPECT_EQ(desk.view.Take(), BeepThen(ViewBox(texts::kTargetConnected)));
    EXPECT_EQ(AnswerTo(&FormLogic::OnStartLoading), BeepThen(ViewBox(texts::kLoadingCompleted)));
}

// A target that stops answering halfway: Cancel stops the load, says so, leaves no working file.
TEST_F(FormLogicTest, CancelledLoadSaysSoAndLeavesNoWorkingFile)
{
    ASSERT_NO_FATAL_FAILURE(StartWithoutPort());
    sim::SimOptions options = FastSimOptions();
    options.faults.stopAfterFrames = 4;
    const auto target = Connected(options, 20);
    ASSERT_NE(target, nullptr);

    desk.form.OnStartLoading();
    ASSERT_TRUE(desk.view.TickUntil([&] { return desk.view.Field(F::Activity) == texts::kLoading; }));
    ASSERT_TRUE(desk.view.TickUntil([&] { return target->Report().framesReceived == 4; }));
    EXPECT_EQ(desk.view.Field(F::Waiting), "") << "loading waits for nothing the user does";
    desk.form.OnCancel();
    ASSERT_TRUE(desk.view.Settle());
    EXPECT_EQ(desk.view.Take(), Only(AppBox(formtexts::kLoadCancelled)));
    EXPECT_EQ(WorkingFiles(), 0);
    EXPECT_EQ(desk.view.Field(F::Connection), texts::kNotConnected) << "the load ended the connection";
    EXPECT_EQ(AnswerTo(&FormLogic::OnStartLoading), Only(AppBox(texts::kNotConnectedYet)));
}

// The working files are made next to the HEX file, wherever the program was started, and the
// program's current folder stays where it was.
TEST_F(FormLogicTest, WorkingFilesGoNextToTheHexFile)
{
    ASSERT_NO_FATAL_FAILURE(StartWithoutPort());
    const std::filesystem::path hexFolder = std::filesystem::path(folder.Path()) / "firmware";
    ASSERT_TRUE(std::filesystem::create_directory(hexFolder));
    const auto workingFilesBesideHex = [&hexFolder] {
        int count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(hexFolder)) {
            const std::string name = entry.path().filename().string();
            count += name.rfind("writehex_", 0) == 0 || name.rfind("readhex_", 0) == 0 ? 1 : 0;
        }
        return count;
    };
    sim::SimOptions options = FastSimOptions();
    options.faults.stopAfterFrames = 3;
    const auto target = Plug(options);
    ASSERT_NE(target, nullptr);
    ASSERT_EQ(ResetComTo(PortTextOf(*target)), Nothing());
    ASSERT_EQ(Browse(WriteTextFile((hexFolder / "next.hex").string(), HexFileText(TestImage(10)))), Nothing());
    ASSERT_EQ(AnswerTo(&FormLogic::OnConnectTarget), BeepThen(ViewBox(texts::kTargetConnected)));
    const std::filesystem::path started = std::filesystem::current_path();

    desk.form.OnStartLoading();
    ASSERT_TRUE(desk.view.TickUntil([&] { return target->Report().framesReceived == 3; }));
    EXPECT_EQ(workingFilesBesideHex(), 2);
    EXPECT_EQ(WorkingFiles(), 0) << "none in the current folder";
    EXPECT_EQ(std::filesystem::current_path(), started);
    desk.form.OnCancel();
    ASSERT_TRUE(desk.view.Settle());
    EXPECT_EQ(desk.view.Take(), Only(AppBox(formtexts::kLoadCancelled)));
    EXPECT_EQ(workingFilesBesideHex(), 0);
}

// A target silent for the reply time limit ends the load: the line beside Cancel said how long it
// has been silent, the box says the target stopped answering, and the next board connects without
// a restart.
TEST_F(FormLogicTest, SilentTargetEndsTheLoadAndTheNextBoardConnects)
{
    ASSERT_NO_FATAL_FAILURE(StartWithoutPort());
    desk.form.SetReplyTimeout(std::chrono::milliseconds(1500));
    sim::SimOptions options = FastSimOptions();
    options.faults.stopAfterFrames = 4;
    options.faultyBoard = 1;
    const auto target = Connected(options, 20);
    ASSERT_NE(target, nullptr);

    desk.form.OnStartLoading();
    ASSERT_TRUE(desk.view.TickUntil([&] { return desk.view.Field(F::Waiting).find("silent for 1 s") != std::string::npos; }));
    EXPECT_EQ(desk.view.Field(F::Waiting),
        std::string(formtexts::kWaitingForReply) + " (silent for 1 s, gives up after 1.5 s)");
    ASSERT_TRUE(desk.view.Settle());
    EXPECT_EQ(desk.view.Take(),
        Only(AppBox(std::string(formtexts::kStoppedAnswering)
            + "\nThe target stayed silent for 1.5 s while loading.")));
    EXPECT_EQ(desk.view.Field(F::Connection), texts::kNotConnected);
    EXPECT_EQ(desk.view.Field(F::Waiting), "");

    desk.form.OnConnectTarget();
    EXPECT_EQ(desk.view.Field(F::Waiting), formtexts::kPowerUpNow) << "a fresh handshake, not 'already connected'";
    target->PowerUp();
    ASSERT_TRUE(desk.view.Settle());
    EXPECT_EQ(desk.view.Take(), BeepThen(ViewBox(texts::kTargetConnected)));
    EXPECT_EQ(AnswerTo(&FormLogic::OnStartLoading), BeepThen(ViewBox(texts::kLoadingCompleted)));
    EXPECT_EQ(target->Report().Image(), TestImage(20));
}

// The port in the box is the port used: Connect Target opens a typed port first, says so when it
// cannot, and a new board clears the last one's verdict.
TEST_F(FormLogicTest, ConnectTargetUsesThePortInTheBox)
{
    ASSERT_NO_FATAL_FAILURE(StartWithoutPort());
    const auto first = Connected(FastSimOptions(), 3);
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(AnswerTo(&FormLogic::OnStartLoading), BeepThen(ViewBox(texts::kLoadingCompleted)));
    ASSERT_EQ(AnswerTo(&FormLogic::OnVerify), Nothing());
    ASSERT_EQ(desk.view.Field(F::Verify), texts::kAllRight);

    const MissingPort gone = MissingBoxPort(folder.Path());
    desk.view.fields[F::Port] = gone.text;
    EXPECT_EQ(AnswerTo(&FormLogic::OnConnectTarget), Only(AppBox(std::string(texts::kCannotOpenComPort) + "\n" + gone.line)));
    EXPECT_EQ(desk.view.Field(F::Port), " ");

    const auto second = Plug();
    ASSERT_NE(second, nullptr);
    desk.view.fields[F::Port] = PortTextOf(*second);
    desk.form.OnConnectTarget();
    ASSERT_TRUE(desk.view.TickUntil([&] { return desk.form.GetSession().Progress().connected; }));
    EXPECT_EQ(desk.view.Field(F::Verify), "") << "the verdict was the last board's";
    ASSERT_TRUE(desk.view.Settle());
    EXPECT_EQ(desk.view.Take(), BeepThen(ViewBox(texts::kTargetConnected)));
    EXPECT_EQ(desk.form.GetSession().PortDevicePath(), PortTextOf(*second));
    EXPECT_EQ(second->Report().acknowledgements, 1);
}

// Verify again reads the target again: once the board has sent its image (or a verification was
// cut short, which ends the connection), Verify waits for it to power up and reads it, without
// loading it.
TEST_F(FormLogicTest, VerifyAgainReadsTheBoardAgain)
{
    ASSERT_NO_FATAL_FAILURE(StartWithoutPort());
    const auto target = Connected(FastSimOptions(), 20);
    ASSERT_NE(target, nullptr);
    ASSERT_EQ(AnswerTo(&FormLogic::OnStartLoading), BeepThen(ViewBox(texts::kLoadingCompleted)));

    desk.form.OnVerify();
    desk.form.OnCancel();
    ASSERT_TRUE(desk.view.Settle());
    EXPECT_EQ(desk.view.Take(), Only(AppBox(formtexts::kVerifyCancelled)));
    EXPECT_EQ(WorkingFiles(), 0);
    EXPECT_EQ(desk.view.Field(F::Verify), "");
    EXPECT_EQ(desk.view.Field(F::Connection), texts::kNotConnected);

    for (int reading = 1; reading <= 2; ++reading) {
        SCOPED_TRACE("reading " + std::to_string(reading));
        desk.form.OnVerify();
        ASSERT_TRUE(desk.view.TickUntil(
            [&] { return desk.form.GetSession().Progress().stage == SessionStage::WaitingForPowerUp; }));
        desk.form.OnTimer();
        EXPECT_EQ(desk.view.Field(F::Waiting), formtexts::kPowerUpNow);
        EXPECT_EQ(desk.view.Field(F::Verify), "");
        target->PowerUp();
        ASSERT_TRUE(desk.view.Settle());
        EXPECT_EQ(desk.view.Take(), Nothing());
        EXPECT_EQ(desk.view.Field(F::Verify), texts::kAllRight);
    }
    EXPECT_EQ(target->Report().eraseCommands, 1) << "read, not loaded again";
    EXPECT_EQ(target->Report().powerUps, 3);
}

// Closing while the target is being loaded asks first; No leaves the load running. Yes stops
// it, closes the port, deletes the working files, and then the window closes.
TEST_F(FormLogicTest, CloseDuringALoadAsksFirst)
{
    ASSERT_NO_FATAL_FAILURE(StartWithoutPort());
    sim::SimOptions options = FastSimOptions();
    options.faults.stopAfterFrames = 3;
    const auto target = Connected(options, 20);
    ASSERT_NE(target, nullptr);

    desk.form.OnStartLoading();
    ASSERT_TRUE(desk.view.TickUntil([&] { return target->Report().framesReceived == 3; }));
    EXPECT_GT(WorkingFiles(), 0);
    EXPECT_FALSE(desk.form.RequestClose());
    ASSERT_EQ(desk.view.questions, std::vector<std::string> { std::string(formtexts::kCloseDuringLoad) });
    EXPECT_FALSE(desk.form.RequestClose()) << "asked once";
    EXPECT_EQ(desk.view.questions.size(), 1u);
    desk.view.pendingAnswer(false);
    EXPECT_TRUE(desk.view.busy) << "the load goes on";
    EXPECT_FALSE(desk.view.closed);

    EXPECT_FALSE(desk.form.RequestClose());
    ASSERT_EQ(desk.view.questions.size(), 2u);
    desk.view.pendingAnswer(true);
    EXPECT_FALSE(desk.view.closed) << "not yet: the load is being stopped";
    ASSERT_TRUE(desk.view.Settle());
    EXPECT_TRUE(desk.view.closed);
    EXPECT_FALSE(desk.form.GetSession().PortOpen());
    EXPECT_EQ(WorkingFiles(), 0);
    EXPECT_EQ(desk.view.Take(), Nothing());
}

// Waiting for a power-up is no load: closing then stops the wait and closes without a question.
TEST_F(FormLogicTest, CloseWhileWaitingForThePowerUpAsksNothing)
{
    ASSERT_NO_FATAL_FAILURE(StartWithoutPort());
    const auto target = PlugUnpoweredBoard();
    ASSERT_NE(target, nullptr);
    desk.form.OnConnectTarget();
    EXPECT_FALSE(desk.form.RequestClose());
    ASSERT_TRUE(desk.view.Settle());
    EXPECT_TRUE(desk.view.questions.empty());
    EXPECT_TRUE(desk.view.closed);
}

// The target's line goes away while Connect Target waits (a USB adapter pulled out).
TEST_F(FormLogicTest, LineGoneWhileConnectingSaysSo)
{
    ASSERT_NO_FATAL_FAILURE(StartWithoutPort());
    const auto target = PlugUnpoweredBoard();
    ASSERT_NE(target, nullptr);
    desk.form.OnConnectTarget();
    target->Stop();
    ASSERT_TRUE(desk.view.Settle());
    EXPECT_EQ(desk.view.Take(), Only(AppBox(formtexts::kPortGone)));
    EXPECT_EQ(desk.view.Field(F::Connection), texts::kNotConnected);
}

// --simulate: the board's line is opened at start; every wait for a power-up powers the board on
// that line up a moment later, as the next board of a bench. The line is a pseudo-terminal, or one
// inside the process (always so on Windows), which the form knows by its name.
class SimulatedBoardTest : public FormLogicTest, public ::testing::WithParamInterface<bool> { };

TEST_P(SimulatedBoardTest, PowersUpWheneverTheFormWaitsForIt)
{
    sim::SimOptions options = FastSimOptions();
    options.inMemory = GetParam();
    SimulatedBoard board(options, std::chrono::milliseconds(50));
    ASSERT_TRUE(board.Start());
    desk.form.SetTargetSupply(&board);
    desk.form.OnInitialUpdate();
    ASSERT_TRUE(desk.view.Settle());
    EXPECT_EQ(desk.view.Take(), Nothing());
    const std::string line = board.CurrentLine();
    EXPECT_EQ(desk.view.Field(F::Port), line);
    if (GetParam()) {
        EXPECT_EQ(line, "sim1");
    }
    EXPECT_EQ(ResetComTo(line), Nothing()) << "Re-Set COM opens the board's line by its port text too";
    ASSERT_EQ(Browse(HexFile(3)), Nothing());

    desk.form.OnConnectTarget();
    EXPECT_EQ(desk.view.Field(F::Waiting), formtexts::kPowerUpNow);
    ASSERT_TRUE(desk.view.Settle());
    EXPECT_EQ(desk.view.Take(), BeepThen(ViewBox(texts::kTargetConnected)));
    EXPECT_EQ(AnswerTo(&FormLogic::OnStartLoading), BeepThen(ViewBox(texts::kLoadingCompleted)));
    EXPECT_EQ(AnswerTo(&FormLogic::OnVerify), Nothing());
    EXPECT_EQ(desk.view.Field(F::Verify), texts::kAllRight);

    EXPECT_EQ(AnswerTo(&FormLogic::OnVerify), Nothing()) << "read again once powered up again";
    EXPECT_EQ(desk.view.Field(F::Verify), texts::kAllRight);
    EXPECT_EQ(AnswerTo(&FormLogic::OnConnectTarget), BeepThen(ViewBox(texts::kTargetConnected)));
    EXPECT_EQ(AnswerTo(&FormLogic::OnStartLoading), BeepThen(ViewBox(texts::kLoadingCompleted)));
    EXPECT_EQ(board.CurrentLine(), line);
    EXPECT_EQ(board.Target()->Report().powerUps, 3);
    EXPECT_EQ(board.Target()->Report().Image(), TestImage(3));

    // New opens the board's line again; the round's working files go with it.
    desk.form.OnInitialUpdate();
    ASSERT_TRUE(desk.view.Settle());
    EXPECT_EQ(desk.view.Take(), Nothing());
    EXPECT_EQ(desk.view.Field(F::Port), line);
    EXPECT_EQ(WorkingFiles(), 0);
}

INSTANTIATE_TEST_SUITE_P(Lines, SimulatedBoardTest, ::testing::Bool(),
    [](const ::testing::TestParamInfo<bool>& line) { return line.param ? "InMemory" : "PseudoTerminal"; });

// The window going away during a job: the job is told to stop and its end is never reported.
TEST_F(FormLogicTest, ShutdownStopsTheJobWithoutReportingIt)
{
    ASSERT_NO_FATAL_FAILURE(StartWithoutPort());
    const auto target = PlugUnpoweredBoard();
    ASSERT_NE(target, nullptr);
    desk.form.OnConnectTarget();
    desk.form.Shutdown();
    ASSERT_TRUE(desk.view.Settle());
    EXPECT_EQ(desk.view.Take(), Nothing());
    EXPECT_TRUE(desk.view.busy) << "nothing of the form runs after its shutdown";
    desk.form.OnVerify();
    EXPECT_EQ(desk.view.Take(), Nothing());
}

// A window's start steps run in order, each once the form is idle: one that starts a job holds
// the next until that job has ended; one that starts nothing lets the next follow at once.
TEST_F(FormLogicTest, StartStepsWaitForTheJobAStepStarted)
{
    const auto target = Plug();
    ASSERT_NE(target, nullptr);
    ASSERT_EQ(ResetComTo(PortTextOf(*target)), Nothing());
    ASSERT_EQ(Browse(HexFile(4)), Nothing());
    std::vector<int> ran;
    IdleSteps steps;
    steps.Add([&] { ran.push_back(1); });
    steps.Add([&] {
        ran.push_back(2);
        desk.form.OnConnectTarget();
    });
    steps.Add([&] { ran.push_back(3); });

    EXPECT_TRUE(steps.RunNext(desk.form)) << "the first started nothing";
    EXPECT_FALSE(steps.RunNext(desk.form)) << "the second started the connect";
    ASSERT_TRUE(desk.form.Busy());
    EXPECT_FALSE(steps.RunNext(desk.form)) << "nothing while the form is busy";
    EXPECT_EQ(ran, (std::vector<int> { 1, 2 }));

    ASSERT_TRUE(desk.view.Settle());
    EXPECT_EQ(desk.view.Take(), BeepThen(ViewBox(texts::kTargetConnected)));
    EXPECT_FALSE(steps.RunNext(desk.form)) << "the last";
    EXPECT_EQ(ran, (std::vector<int> { 1, 2, 3 }));
    EXPECT_TRUE(steps.Empty());
}

} // namespace
