// The window against the simulated target: whole load and verify rounds, and what Cancel and
// closing the window leave behind.
#include "GuiTestSupport.h"

#include "app/MainFrame.h"
#include "form/SimulatedBoard.h"
#include "sim/SimTarget.h"
#include "support/HexWriter.h"
#include "support/TempDir.h"
#include "form/FormTexts.h"

#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSettings>
#include <QTemporaryDir>

#include <memory>

namespace {

QString Str(std::string_view text)
{
    return ToQString(text);
}

sim::SimOptions FastOptions()
{
    sim::SimOptions options;
    options.syncIntervalMs = 60;
    options.eraseDelayMs = 20;
    return options;
}

// What a click on a button of a panel brought, once the view's action has ended.
template <typename DeskType> std::vector<Shown> AnswerTo(QWidget& panel, DeskType& desk, const char* button)
{
    Click(panel, button);
    if (!QTest::qWaitFor([&desk] { return !desk.view->Busy(); }, kActionBoundMs))
        return { { Shown::What::Beep, QStringLiteral("never ended: ") + QLatin1String(button) } };
    return desk.notice.Take();
}

std::vector<Shown> BeepThen(const Shown& box)
{
    return { Beeped(), box };
}

int CountOf(const std::vector<std::string>& names)
{
    return static_cast<int>(names.size());
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, event);
    }
};

// A form on the desk with a HEX file in a folder of its own, and simulated targets to cable to it.
class Desk {
public:
    Desk()
    {
        // No port of the machine is touched: the start port does not exist.
        view->SetStartPort(QString::fromStdString(folder.Path() + "/no-port"));
        view->OnInitialUpdate();
    }

    bool Ready() const { return !folder.Path().empty(); }

    std::unique_ptr<sim::SimTarget> Target(const sim::SimOptions& options = FastOptions()) const
    {
        auto target = std::make_unique<sim::SimTarget>(options);
        if (!target->Start())
            return nullptr;
        return target;
    }

    std::vector<Shown> ResetComTo(const std::string& path)
    {
        Control<QComboBox>(*view, "portCombo")->setEditText(QString::fromStdString(path));
        return AnswerTo(*view, notice, "resetComButton");
    }

    std::vector<Shown> Browse(const std::string& path)
    {
        files.nextAnswer = QString::fromStdString(path);
        return AnswerTo(*view, notice, "browseButton");
    }

    std::string HexFile(std::size_t records, const std::string& name = "firmware.hex") const
    {
        return WriteTextFile(folder.Path() + "/" + name, HexFileText(TestImage(records)));
    }

    int WorkingFiles() const
    {
        return CountOf(folder.FilesStartingWith("writehex_")) + CountOf(folder.FilesStartingWith("readhex_"));
    }

    std::vector<Shown> Press(const char* button) { return AnswerTo(*view, notice, button); }

    // A target plugged in, a HEX file of records chosen and the target connected: the start of a
    // round. Null (and the test failed) when any of it did not go as it should.
    std::unique_ptr<sim::SimTarget> Connected(const sim::SimOptions& options, std::size_t records)
    {
        if (!QTest::qWaitFor([this] { return !view->Busy(); }, kActionBoundMs))
            return nullptr;
        notice.Take();
        std::unique_ptr<sim::SimTarget> target = Target(options);
        const bool connected = target != nullptr && ResetComTo(target->LoaderPath()).empty()
            && Browse(HexFile(records)).empty()
            && Press("connectTargetButton") == std::vector<Shown> { Beeped(), ViewBox(texts::kTargetConnected) };
        return connected ? std::move(target) : nullptr;
    }

    // Once the window is idle, a board that stays silent until it is powered up, on the port
    // applied. Null (and the test failed) when any of it did not go as it should.
    std::unique_ptr<sim::SimTarget> UnpoweredBoard()
    {
        if (!QTest::qWaitFor([this] { return !view->Busy(); }, kActionBoundMs))
            return nullptr;
        notice.Take();
        sim::SimOptions options = FastOptions();
        options.waitForPowerUp = true;
        std::unique_ptr<sim::SimTarget> target = Target(options);
        if (target == nullptr || !ResetComTo(target->LoaderPath()).empty())
            return nullptr;
        return target;
    }
    QString Field(const char* name) { return FieldText(*view, name); }
    QString WaitText() { return Control<QLabel>(*view, "waitLabel")->text(); }

    TempDir folder;
    RecordingNotice notice;
    ScriptedFiles files;
    std::unique_ptr<CTolvaneLoaderPCView> view = std::make_unique<CTolvaneLoaderPCView>(notice, files);
};

} // namespace

class SessionTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_settings.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_settings.path());
    }

    // Re-Set COM, Browse, Connect Target, Start Loading, Verify; then the next board in the same
    // window, with a verdict of its own.
    void wholeSessionThenASecondRound()
    {
        Desk desk;
        QVERIFY(desk.Ready());
        WAIT_IDLE(*desk.view);
        desk.notice.Take();
        const std::unique_ptr<sim::SimTarget> target = desk.Target();
        QVERIFY(target != nullptr);

        QCOMPARE(desk.ResetComTo(target->LoaderPath()), Nothing());
        const std::string hexPath = desk.HexFile(24);
        QCOMPARE(desk.Browse(hexPath), Nothing());
        QCOMPARE(desk.Field("hexFileEdit"), QString::fromStdString(hexPath));

        QCOMPARE(desk.Press("connectTargetButton"), BeepThen(ViewBox(texts::kTargetConnected)));
        QCOMPARE(desk.Field("connectionEdit"), Str(texts::kConnected));
        QCOMPARE(desk.Field("percentEdit"), QStringLiteral("0%"));
        QCOMPARE(desk.Press("connectTargetButton"), Only(AppBox(texts::kAlreadyConnected)));

        QCOMPARE(desk.Press("startLoadingButton"), BeepThen(ViewBox(texts::kLoadingCompleted)));
        QCOMPARE(desk.Field("recordsEdit"), QStringLiteral("24"));
        QCOMPARE(desk.Field("percentEdit"), QStringLiteral("100%"));
        QCOMPARE(desk.Field("activityEdit"), Str(texts::kLoading));
        QCOMPARE(desk.Field("statusEdit"), QString());
        QCOMPARE(Control<QProgressBar>(*desk.view, "progressBar")->value(), 100);
        QCOMPARE(target->Report().Image(), TestImage(24));
        QCOMPARE(desk.Press("startLoadingButton"), Only(AppBox(texts::kLoadingDone)));

        QCOMPARE(desk.Press("verifyButton"), Nothing());
        QCOMPARE(desk.Field("statusEdit"), Str(texts::kAllRight));
        QCOMPARE(desk.Field("recordsEdit"), QStringLiteral("24"));
        QCOMPARE(desk.WorkingFiles(), 0);
        QCOMPARE(desk.Press("startLoadingButton"), Only(AppBox(texts::kLoadingDone)));

        // The next board: one byte of its image comes back altered.
        sim::SimOptions altered = FastOptions();
        altered.faults.corruptReadBackOffset = 37;
        const std::unique_ptr<sim::SimTarget> next = desk.Target(altered);
        QVERIFY(next != nullptr);
        QCOMPARE(desk.ResetComTo(next->LoaderPath()), Nothing());
        QCOMPARE(desk.Press("connectTargetButton"), BeepThen(ViewBox(texts::kTargetConnected)));
        QCOMPARE(desk.Field("statusEdit"), QString());
        QCOMPARE(desk.Press("startLoadingButton"), BeepThen(ViewBox(texts::kLoadingCompleted)));
        QCOMPARE(next->Report().Image(), TestImage(24));
        QCOMPARE(desk.Press("verifyButton"), Nothing());
        const int mismatches = desk.view->GetSession().Progress().mismatches;
        QVERIFY(mismatches > 0);
        QCOMPARE(desk.Field("statusEdit"), QString::number(mismatches) + Str(texts::kErrorsSuffix));
        QCOMPARE(desk.WorkingFiles(), 0);
    }

    // While Connect Target waits, the window repaints, says what it waits for and offers Cancel;
    // a cancelled connect leaves the target not connected, and a later one still works.
    void connectWaitsRepaintsAndCancels()
    {
        Desk desk;
        QVERIFY(desk.Ready());
        const std::unique_ptr<sim::SimTarget> target = desk.UnpoweredBoard();
        QVERIFY(target != nullptr);
        desk.view->show();
        QVERIFY(QTest::qWaitForWindowExposed(desk.view.get()));

        Click(*desk.view, "connectTargetButton");
        QVERIFY(desk.view->Busy());
        QCOMPARE(desk.WaitText(), Str(formtexts::kPowerUpNow));
        for (const char* button :
            { "connectTargetButton", "startLoadingButton", "browseButton", "verifyButton", "resetComButton" })
            QVERIFY2(!Control<QPushButton>(*desk.view, button)->isEnabled(), button);
        QVERIFY(Control<QPushButton>(*desk.view, "cancelButton")->isVisible());
        QVERIFY(desk.view->Refreshing());

        PaintCounter counter;
        desk.view->installEventFilter(&counter);
        desk.view->update();
        QTRY_VERIFY_WITH_TIMEOUT(counter.paints > 0, kActionBoundMs);
        desk.view->removeEventFilter(&counter);
        QVERIFY(desk.view->Busy());
        QCOMPARE(desk.Field("connectionEdit"), Str(texts::kNotConnected));

        QCOMPARE(desk.Press("cancelButton"), Nothing());
        QCOMPARE(desk.Field("connectionEdit"), Str(texts::kNotConnected));
        QCOMPARE(desk.WaitText(), QString());
        QVERIFY(!desk.view->Refreshing());
        QVERIFY(!Control<QPushButton>(*desk.view, "cancelButton")->isVisible());
        QCOMPARE(desk.Press("startLoadingButton"), Only(AppBox(texts::kNotConnectedYet)));

        Click(*desk.view, "connectTargetButton");
        target->PowerUp();
        WAIT_IDLE(*desk.view);
        QCOMPARE(desk.notice.Take(), BeepThen(ViewBox(texts::kTargetConnected)));
        QCOMPARE(desk.Field("connectionEdit"), Str(texts::kConnected));
    }

    // A failed erase says on a second line whether the target answered wrongly or not at all.
    void failedErase_data()
    {
        QTest::addColumn<bool>("silent");
        QTest::newRow("wrong reply") << false;
        QTest::newRow("no reply, cancelled") << true;
    }

    void failedErase()
    {
        QFETCH(bool, silent);
        Desk desk;
        QVERIFY(desk.Ready());
        sim::SimOptions options = FastOptions();
        options.faults.wrongEraseReply = !silent;
        options.faults.noEraseReply = silent;
        const std::unique_ptr<sim::SimTarget> target = desk.Connected(options, 5);
        QVERIFY(target != nullptr);

        if (!silent) {
            QCOMPARE(desk.Press("startLoadingButton"),
                Only(ViewBox(std::string(texts::kEraseFails)
                    + "\nThe target answered the erase command with a wrong reply.")));
            return;
        }
        Click(*desk.view, "startLoadingButton");
        QVERIFY(QTest::qWaitFor([&] { return target->Report().eraseCommands == 1; }, kActionBoundMs));
        QVERIFY(desk.WaitText().startsWith(Str(formtexts::kErasingTarget)));
        QCOMPARE(desk.Press("cancelButton"),
            Only(ViewBox(std::string(texts::kEraseFails) + "\nThe erase was stopped before the target answered.")));
        QCOMPARE(desk.Field("connectionEdit"), Str(texts::kNotConnected));
    }

    // A target that stops answering halfway: Cancel stops the load, says so, leaves no working file,
    // and ends the connection: the next board is connected afresh.
    void cancelledLoadSaysSo()
    {
        Desk desk;
        QVERIFY(desk.Ready());
        sim::SimOptions options = FastOptions();
        options.faults.stopAfterFrames = 4;
        const std::unique_ptr<sim::SimTarget> target = desk.Connected(options, 20);
        QVERIFY(target != nullptr);

        Click(*desk.view, "startLoadingButton");
        QVERIFY(QTest::qWaitFor([&] { return target->Report().framesReceived == 4; }, kActionBoundMs));
        QTRY_COMPARE_WITH_TIMEOUT(desk.Field("activityEdit"), Str(texts::kLoading), kActionBoundMs);
        QVERIFY(desk.view->Busy());
        QCOMPARE(desk.Press("cancelButton"), Only(AppBox(formtexts::kLoadCancelled)));
        QCOMPARE(desk.WorkingFiles(), 0);
        QCOMPARE(desk.Field("connectionEdit"), Str(texts::kNotConnected));
        Click(*desk.view, "connectTargetButton");
        QCOMPARE(desk.WaitText(), Str(formtexts::kPowerUpNow));
        QCOMPARE(desk.Press("cancelButton"), Nothing());
    }

    // Verify on a board that has sent its image waits for it to power up and reads it again.
    void verifyAgainReadsTheBoardAgain()
    {
        Desk desk;
        QVERIFY(desk.Ready());
        const std::unique_ptr<sim::SimTarget> target = desk.Connected(FastOptions(), 20);
        QVERIFY(target != nullptr);
        QCOMPARE(desk.Press("startLoadingButton"), BeepThen(ViewBox(texts::kLoadingCompleted)));
        QCOMPARE(desk.Press("verifyButton"), Nothing());
        QCOMPARE(desk.Field("statusEdit"), Str(texts::kAllRight));

        Click(*desk.view, "verifyButton");
        QTRY_COMPARE_WITH_TIMEOUT(desk.WaitText(), Str(formtexts::kPowerUpNow), kActionBoundMs);
        QCOMPARE(desk.Field("statusEdit"), QString());
        target->PowerUp();
        WAIT_IDLE(*desk.view);
        QCOMPARE(desk.notice.Take(), Nothing());
        QCOMPARE(desk.Field("statusEdit"), Str(texts::kAllRight));
        QCOMPARE(target->Report().readRequests, 2);
        QCOMPARE(target->Report().eraseCommands, 1);
    }

    // Closing the window while a load waits on the target asks first; then the load is stopped,
    // the port closed, the working files deleted, and the window closes, without a message.
    void closingTheWindowDuringALoad()
    {
        Desk desk;
        QVERIFY(desk.Ready());
        sim::SimOptions options = FastOptions();
        options.faults.stopAfterFrames = 3;
        const std::unique_ptr<sim::SimTarget> target = desk.Connected(options, 20);
        QVERIFY(target != nullptr);

        CTolvaneLoaderPCView* view = desk.view.release();
        CMainFrame frame(view);
        frame.show();
        Click(*view, "startLoadingButton");
        QVERIFY(QTest::qWaitFor([&] { return target->Report().framesReceived == 3; }, kActionBoundMs));
        QVERIFY(desk.WorkingFiles() > 0);

        QVERIFY(!frame.close()); // not yet: the user is asked first
        QCOMPARE(desk.notice.questions, QStringList { Str(formtexts::kCloseDuringLoad) });
        desk.notice.pendingAnswer(true);
        QTRY_VERIFY_WITH_TIMEOUT(!frame.isVisible(), kActionBoundMs);
        QVERIFY(!view->Busy());
        QVERIFY(!view->GetSession().PortOpen());
        QCOMPARE(desk.WorkingFiles(), 0);
        QCOMPARE(desk.notice.Take(), Nothing());
    }

    // `dk4xx-loader --simulate`: the simulated target's line is open at start; every wait for a
    // power-up powers the board on it up a moment later, as the next board of a bench.
    void simulatedTargetOption()
    {
        TempDir folder;
        QVERIFY(!folder.Path().empty());
        Program program;
        program.app.SetSimulatedPowerUpDelay(std::chrono::milliseconds(300));
        QVERIFY(program.Start({ QStringLiteral("--simulate") }));
        CTolvaneLoaderPCView& view = program.View();
        WAIT_IDLE(view);
        QCOMPARE(program.notice.Take(), Nothing());
        auto* portBox = Control<QComboBox>(view, "portCombo");
        const QString line = portBox->currentText();
        QCOMPARE(line, QString::fromStdString(program.app.Simulated()->CurrentLine()));

        program.files.nextAnswer
            = QString::fromStdString(WriteTextFile(folder.Path() + "/small.hex", HexFileText(TestImage(3))));
        QCOMPARE(AnswerTo(view, program.notice, "browseButton"), Nothing());
        Click(view, "connectTargetButton");
        QCOMPARE(Control<QLabel>(view, "waitLabel")->text(), Str(formtexts::kPowerUpNow));
        WAIT_IDLE(view);
        QCOMPARE(program.notice.Take(), BeepThen(ViewBox(texts::kTargetConnected)));
        QCOMPARE(AnswerTo(view, program.notice, "startLoadingButton"), BeepThen(ViewBox(texts::kLoadingCompleted)));
        QCOMPARE(AnswerTo(view, program.notice, "verifyButton"), Nothing());
        QCOMPARE(FieldText(view, "statusEdit"), Str(texts::kAllRight));

        QCOMPARE(AnswerTo(view, program.notice, "connectTargetButton"), BeepThen(ViewBox(texts::kTargetConnected)));
        QCOMPARE(portBox->currentText(), line);
        QCOMPARE(AnswerTo(view, program.notice, "startLoadingButton"), BeepThen(ViewBox(texts::kLoadingCompleted)));
        QCOMPARE(program.app.Simulated()->Target()->Report().Image(), TestImage(3));
        QCOMPARE(program.app.Simulated()->Target()->Report().powerUps, 2);
        QCOMPARE(CountOf(folder.FilesStartingWith("writehex_")), 1); // kept for the Verify of this round

        // New opens the board's line again; the round's working files go with it.
        program.app.Frame()->NewAction().trigger();
        WAIT_IDLE(view);
        QCOMPARE(program.notice.Take(), Nothing());
        QCOMPARE(portBox->currentText(), line);
        QVERIFY(view.GetSession().Progress().portReady);
        QCOMPARE(CountOf(folder.FilesStartingWith("writehex_")), 0);
    }

    // The bench below the form: Load and Verify ends in a large verdict, no success boxes; the
    // board is counted and its line shows in the log pane.
    void benchLoadAndVerify()
    {
        Desk desk;
        QVERIFY(desk.Ready());
        WAIT_IDLE(*desk.view);
        desk.notice.Take();
        sim::SimOptions options = FastOptions();
        options.faults.corruptReadBackOffset = 3;
        options.faultyBoard = 2;
        const std::unique_ptr<sim::SimTarget> target = desk.Target(options);
        QVERIFY(target != nullptr);
        QCOMPARE(desk.ResetComTo(target->LoaderPath()), Nothing());
        QCOMPARE(desk.Browse(desk.HexFile(8)), Nothing());
        BenchPanel& bench = *desk.view->Bench();

        QCOMPARE(AnswerTo(bench, desk, "loadAndVerifyButton"), Only(Beeped()));
        QCOMPARE(Control<QLabel>(bench, "verdictLabel")->text(), Str(formtexts::kPassed));
        QCOMPARE(Control<QLabel>(bench, "verdictLabel")->property("verdict").toInt(), static_cast<int>(Verdict::Passed));
        QCOMPARE(Control<QLabel>(bench, "countsLabel")->text(), QStringLiteral("Passed: 1   Failed: 0"));
        QCOMPARE(Control<QPlainTextEdit>(bench, "logPane")->blockCount(), 1);

        target->PowerUp(); // the next board, whose read-back comes back altered
        QCOMPARE(AnswerTo(bench, desk, "loadAndVerifyButton"), Only(Beeped()));
        QCOMPARE(Control<QLabel>(bench, "verdictLabel")->text(), QStringLiteral("Failed: 2errors"));
        QCOMPARE(Control<QLabel>(bench, "verdictLabel")->property("verdict").toInt(), static_cast<int>(Verdict::Failed));
        QCOMPARE(Control<QLabel>(bench, "countsLabel")->text(), QStringLiteral("Passed: 1   Failed: 1"));
        Click(bench, "resetCountsButton");
        QCOMPARE(Control<QLabel>(bench, "countsLabel")->text(), QStringLiteral("Passed: 0   Failed: 0"));
    }

    // Escape stops a running job, F5 runs Load and Verify, Enter presses the focused button.
    void keyboard()
    {
        Desk desk;
        QVERIFY(desk.Ready());
        const std::unique_ptr<sim::SimTarget> target = desk.UnpoweredBoard();
        QVERIFY(target != nullptr);
        QCOMPARE(desk.Browse(desk.HexFile(4)), Nothing());
        desk.view->show();
        QVERIFY(QTest::qWaitForWindowExposed(desk.view.get()));

        auto* connect = Control<QPushButton>(*desk.view, "connectTargetButton");
        connect->setFocus();
        QTest::keyClick(connect, Qt::Key_Return);
        QVERIFY(desk.view->Busy());
        QCOMPARE(desk.WaitText(), Str(formtexts::kPowerUpNow));
        QTest::keyClick(desk.view.get(), Qt::Key_Escape);
        WAIT_IDLE(*desk.view);
        QCOMPARE(desk.notice.Take(), Nothing());

        QTest::keyClick(desk.view.get(), Qt::Key_F5);
        QVERIFY(desk.view->Busy());
        target->PowerUp();
        WAIT_IDLE(*desk.view);
        QCOMPARE(desk.notice.Take(), Only(Beeped()));
        QCOMPARE(Control<QLabel>(*desk.view->Bench(), "verdictLabel")->text(), Str(formtexts::kPassed));
    }

    // The target's line goes away while Connect Target waits (a USB adapter pulled out).
    void lineGoneWhileConnecting()
    {
        Desk desk;
        QVERIFY(desk.Ready());
        std::unique_ptr<sim::SimTarget> target = desk.UnpoweredBoard();
        QVERIFY(target != nullptr);
        Click(*desk.view, "connectTargetButton");
        target->Stop();
        WAIT_IDLE(*desk.view);
        QCOMPARE(desk.notice.Take(), Only(AppBox(formtexts::kPortGone)));
        QCOMPARE(desk.Field("connectionEdit"), Str(texts::kNotConnected));
    }

private:
    QTemporaryDir m_settings;
};

QTEST_MAIN(SessionTest)
#include "SessionTest.moc"
