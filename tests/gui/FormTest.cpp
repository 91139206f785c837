// The window without a target: what it shows at start-up, its controls and resources, the
// commands' preconditions and messages, Re-Set COM's port texts, and the shell's New and Open.
#include "GuiTestSupport.h"

#include "app/AboutDlg.h"
#include "app/MainFrame.h"
#include "app/TolvaneLoaderPCApp.h"
#include "support/HexWriter.h"
#include "support/PtyPair.h"
#include "support/TempDir.h"
#include "ui/PortComboBox.h"
#include "ui_LoaderForm.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>
#include <QSettings>
#include <QTemporaryDir>

#include <cmath>
#include <filesystem>

namespace {

// Converts a texts constant to QString so it can be compared with what a field shows.
QString Str(std::string_view text)
{
    return ToQString(text);
}

// Every window title is the document's title plus this fixed suffix; the tests build their
// expected titles with it.
QString WindowTitleFor(const QString& documentTitle)
{
    return documentTitle + QStringLiteral(" - Tolvane DK4xx PC Loader");
}

// The port box's text as the form shows it.
QString PortText(QWidget& form)
{
    // For an editable combo, currentText is the edit text, so this returns what was typed even
    // when it matches no entry.
    return Control<QComboBox>(form, "portCombo")->currentText();
}

void TypePort(QWidget& form, const QString& text)
{
    // Changes only the edit field and selects no entry, so Re-Set COM reads exactly the typed
    // text.
    Control<QComboBox>(form, "portCombo")->setEditText(text);
}

// A hex file with the given number of records that passes Browse's checks.
std::string ValidHexText(std::size_t records)
{
    return HexFileText(TestImage(records));
}

} // namespace

// Each private slot is one test case; QTEST_MAIN runs them in declaration order, with initTestCase
// first.
class FormTest : public QObject {
    Q_OBJECT

private slots:
    // Points user-scope settings, in both the native and the INI format, at a temporary folder, so
    // the recent-file list and any other saved settings land there.
    void initTestCase()
    {
        // isValid is false when the temporary folder could not be created.
        QVERIFY(m_settings.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_settings.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_settings.path());
    }

    void fieldsRightAfterStartUp()
    {
        Program program;
        // Start brings up the whole application on a start line of its own; it returns false if
        // start-up failed.
        QVERIFY(program.Start());
        CTolvaneLoaderPCView& view = program.View();
        // Waits until the view has finished its start-up work before any field is read.
        WAIT_IDLE(view);

        QCOMPARE(program.app.Frame()->windowTitle(), WindowTitleFor(QStringLiteral("Quorvane Technology")));
        QCOMPARE(FieldText(view, "connectionEdit"), Str(texts::kNotConnected));
        QCOMPARE(FieldText(view, "hexFileEdit"), Str(texts::kNotOpened));
        QCOMPARE(FieldText(view, "recordsEdit"), QStringLiteral("0"));
        QCOMPARE(FieldText(view, "percentEdit"), QStringLiteral("%"));
        QCOMPARE(FieldText(view, "statusEdit"), QString());
        QCOMPARE(FieldText(view, "activityEdit"), QString());
        // The port box shows the line Program opened at start-up, and portReady below confirms
        // that it opened.
        QCOMPARE(PortText(view), QString::fromStdString(program.startLine.SlavePath()));
        QCOMPARE(Control<QProgressBar>(view, "progressBar")->value(), 0);
        QCOMPARE(program.notice.Take(), Nothing());
        QVERIFY(view.GetSession().Progress().portReady);
        // Idle: every button usable, nothing to cancel, no timer running.
        for (const char* button :
            { "connectTargetButton", "startLoadingButton", "browseButton", "verifyButton", "resetComButton" })
            QVERIFY2(Control<QPushButton>(view, button)->isEnabled(), button);
        QVERIFY(!Control<QPushButton>(view, "cancelButton")->isVisible());
        QVERIFY(!view.Refreshing());
        // These names also decide where QSettings stores the application's settings, which
        // recentFilesKeepTheLatestFour checks.
        QCOMPARE(QCoreApplication::organizationName(), QStringLiteral("Local AppWizard-Generated Applications"));
        QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("TolvaneLoaderPC"));
        QCOMPARE(QCoreApplication::applicationVersion(), QStringLiteral("1.0.0.1"));
        QVERIFY(!QGuiApplication::windowIcon().isNull());
    }

    // Every control of the form: identifier, caption, and place in dialog units of the font in use.
    void formControls_data()
    {
        // One row per control: object name, control id, caption, and its rectangle in dialog
        // units.
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QRect>("units");
        // The name serves both as the row's tag and as the object name looked up; the caption is
        // read as UTF-8.
        const auto row = [](const char* name, int id, const char* caption, int x, int y, int w, int h) {
            QTest::newRow(name) << QString::fromLatin1(name) << id << QString::fromUtf8(caption) << QRect(x, y, w, h);
        };
        row("connectTargetButton", 1000, "Connect Target", 252, 76, 62, 19);
        row("progressBar", 1001, "", 14, 221, 299, 16);
        row("connectionEdit", 1002, "", 180, 77, 63, 18);
        row("recordsEdit", 1003, "", 15, 115, 59, 17);
        row("hostTargetLabel", 1004, "Host-Target", 181, 66, 72, 9);
        row("recordsLabel", 1005, "Hex-Records Transmitted and Verified", 12, 102, 147, 8);
        row("startLoadingButton", 1006, "Start Loading", 88, 114, 62, 18);
        row("connectNote", 1007,
            "@ To successfully connect with target, \"Connect Target\" button must be clicked before the target is "
            "powered up.",
            19, 17, 286, 17);
        row("importantGroup", 1008, "Important Information", 15, 7, 299, 52);
        row("firmwareNote", 1009,
            "@ Once \"Start Load\" button is clicked, the previous  main process firmware in the target is no longer "
            "there.",
            19, 39, 287, 17);
        row("percentEdit", 1010, "", 131, 203, 39, 17);
        row("progressGroup", 1012, "Loading/Verifying Progress", 7, 191, 307, 51);
        row("browseButton", 1014, "Browse ", 15, 145, 62, 21);
        row("hexFileEdit", 1016, "", 15, 166, 299, 17);
        row("locationLabel", 1017, "Locatiton", 151, 156, 59, 10);
        row("verifyButton", 1018, "Verify", 252, 115, 62, 17);
        row("statusEdit", 1019, "", 180, 115, 63, 17);
        row("statusLabel", 1020, "Status", 180, 103, 26, 8);
        row("portCombo", 1021, "", 15, 81, 58, 63);
        row("resetComButton", 1022, "Re-Set COM", 88, 77, 62, 18);
        // A negative id makes formControls skip the id check for this label.
        row("serialPortLabel", -1, "Serial Port", 12, 70, 33, 8);
        row("hexFileGroup", 1023, "HEX File", 7, 134, 307, 54);
        row("activityEdit", 1025, "", 16, 203, 59, 16);
    }

    void formControls()
    {
        QFETCH(QString, name);
        QFETCH(int, id);
        QFETCH(QString, caption);
        QFETCH(QRect, units);
        RecordingNotice notice;
        ScriptedFiles files;
        // A bare view with a recording notice and scripted file dialogs, with no application and
        // no port.
        CTolvaneLoaderPCView view(notice, files);
        QWidget* control = view.findChild<QWidget*>(name);
        QVERIFY(control != nullptr);
        // A direct child of the view, so its geometry below is in the view's own coordinates.
        QCOMPARE(control->parentWidget(), &view);
        if (id >= 0)
            QCOMPARE(control->property("controlId").toInt(), id);

        // The caption is read according to the widget's kind; edits, the combo and the progress
        // bar keep the empty string, which matches their empty captions.
        QString shownCaption;
        if (auto* button = qobject_cast<QPushButton*>(control))
            shownCaption = button->text();
        else if (auto* label = qobject_cast<QLabel*>(control))
            shownCaption = label->text();
        else if (auto* group = qobject_cast<QGroupBox*>(control))
            shownCaption = group->title();
        QCOMPARE(shownCaption, caption);

        // The form's own data, before any placing: exactly the table's dialog units.
        QWidget bare;
        // setupUi on a plain widget applies the designed geometry without scaling, so it must
        // equal the table's units exactly.
        Ui::LoaderForm designed;
        designed.setupUi(&bare);
        QWidget* unplaced = bare.findChild<QWidget*>(name);
        QVERIFY(unplaced != nullptr);
        QCOMPARE(unplaced->geometry(), units);

        // Placed in pixels: the form's one scale, taken from its size (321 x 244 units), within
        // a pixel of rounding. The drop-down box takes its own height; a label may be widened.
        const double across = view.minimumWidth() / 321.0;
        const double down = view.minimumHeight() / 244.0;
        const auto near = [](int pixels, double expected) { return std::abs(pixels - expected) <= 1.0; };
        QVERIFY2(near(control->x(), units.x() * across), qPrintable(QString::number(control->x())));
        QVERIFY2(near(control->y(), units.y() * down), qPrintable(QString::number(control->y())));
        // The combo's height is not checked, because it takes its own height.
        if (qobject_cast<QComboBox*>(control) == nullptr)
            QVERIFY(near(control->height(), units.height() * down));
        // A non-label or a wrapping label must match the width; a label that does not wrap need
        // only be at least that wide, with one pixel of slack.
        if (qobject_cast<QLabel*>(control) == nullptr || qobject_cast<QLabel*>(control)->wordWrap())
            QVERIFY(near(control->width(), units.width() * across));
        else
            QVERIFY(control->width() + 1 >= units.width() * across);
    }

    void formSizeAndTabOrder()
    {
        RecordingNotice notice;
        ScriptedFiles files;
        CTolvaneLoaderPCView view(notice, files);
        // The view asks for no more than its minimum size.
        QCOMPARE(view.sizeHint(), view.minimumSize());
        // A dialog unit is a quarter of the font's average character width across and an eighth
        // of its height down.
        const QFontMetricsF metrics(view.font());
        // The average character width over the 52 letters; at 6.0 px per character, the width
        // works out to 321 * 6 / 4 = 481.5 px.
        const double averageWidth
            = metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) / 52.0;
        QVERIFY(std::abs(view.minimumWidth() - 321 * averageWidth / 4) <= 1.0);
        QVERIFY(std::abs(view.minimumHeight() - 244 * metrics.height() / 8) <= 1.0);

        // Tab visits the buttons, edit fields and the port box in the form's order.
        const QStringList expected { "connectTargetButton", "connectionEdit", "recordsEdit", "startLoadingButton",
            "percentEdit", "browseButton", "hexFileEdit", "verifyButton", "statusEdit", "portCombo", "resetComButton",
            "activityEdit" };
        QStringList visited;
        QWidget* first = Control<QWidget>(view, "connectTargetButton");
        QWidget* widget = first;
        // Walks the focus chain from the first button and keeps only direct children of the view
        // that take Tab focus and are visible. Widgets inside the combo, such as its line edit,
        // are dropped, so the port box counts once.
        do {
            const bool inCombo = qobject_cast<QComboBox*>(widget->parentWidget()) != nullptr;
            if ((widget->focusPolicy() & Qt::TabFocus) && widget->isVisibleTo(&view) && !inCombo
                && widget->parentWidget() == &view)
                visited << widget->objectName();
            widget = widget->nextInFocusChain();
        } while (widget != first && visited.size() <= expected.size());
        QCOMPARE(visited, expected);
    }

    void portBoxList()
    {
        TempDir dev;
        QVERIFY(!dev.Path().empty());
        namespace fs = std::filesystem;
        // Plain files stand in for device nodes. ttyS0, ttyUSBx and console are absent from the
        // expected list below.
        for (const char* name : { "ttyUSB10", "ttyUSB2", "ttyACM0", "ttyS0", "ttyUSBx", "console" })
            WriteTextFile(dev.Path() + "/" + name, "");
        fs::create_directories(dev.Path() + "/serial/by-id");
        // The by-id link points at ttyUSB2. It is listed after the device names, and its name is
        // shown as item 0's tooltip.
        fs::create_symlink(dev.Path() + "/ttyUSB2", dev.Path() + "/serial/by-id/usb-FTDI_FT232R-if00-port0");
        // ttyUSB2 comes before ttyUSB10, so the numbers are ordered as numbers, not as text.
        const std::vector<std::string> expectedDevices { dev.Path() + "/ttyUSB2", dev.Path() + "/ttyUSB10",
            dev.Path() + "/ttyACM0", dev.Path() + "/serial/by-id/usb-FTDI_FT232R-if00-port0" };

        RecordingNotice notice;
        ScriptedFiles files;
        CTolvaneLoaderPCView view(notice, files);
        auto* box = Control<PortComboBox>(view, "portCombo");
        // The ports are looked up under the temporary folder instead of the machine's own.
        view.Logic().SetPortRoots({ dev.Path(), dev.Path() + "/sys" });
        // The list is read again each time it drops down: the ports present first, then COM1 to COM30.
        box->showPopup();
        box->hidePopup();
        QVERIFY(box->isEditable());
        // Four ports plus COM1 to COM30 make 34 entries.
        QCOMPARE(box->count(), static_cast<int>(expectedDevices.size()) + 30);
        for (std::size_t i = 0; i < expectedDevices.size(); ++i)
            QCOMPARE(box->itemText(static_cast<int>(i)), QString::fromStdString(expectedDevices[i]));
        for (int n = 1; n <= 30; ++n)
            QCOMPARE(box->itemText(static_cast<int>(expectedDevices.size()) + n - 1), QStringLiteral("COM%1").arg(n));
        // The device's name beside it, in the dropped list only.
        QVERIFY(box->itemData(0, Qt::ToolTipRole).toString().contains(QStringLiteral("usb-FTDI_FT232R-if00-port0")));

        // Writing the port text: the entry that is the text, not merely one that begins with it.
        box->WritePortText(QStringLiteral("com1"));
        // "com1" selects the entry COM1, so the match ignores case.
        QCOMPARE(box->currentText(), QStringLiteral("COM1"));
        box->WritePortText(QString::fromStdString(dev.Path() + "/ttyUSB1"));
        QCOMPARE(box->currentText(), QString::fromStdString(dev.Path() + "/ttyUSB10"));
        // A blank text, and a path that is not in the list, both stay exactly as written.
        box->WritePortText(QStringLiteral(" "));
        QCOMPARE(box->currentText(), QStringLiteral(" "));
        box->WritePortText(QStringLiteral("/dev/pts/7"));
        QCOMPARE(box->currentText(), QStringLiteral("/dev/pts/7"));
    }

    void menuKeysAndAboutBox()
    {
        Program program;
        QVERIFY(program.Start());
        WAIT_IDLE(program.View());
        CMainFrame& frame = *program.app.Frame();

        // The menu bar holds a single Help menu with a single item; New and Open are checked only
        // through their shortcuts.
        const QList<QAction*> menus = frame.menuBar()->actions();
        QCOMPARE(menus.size(), 1);
        QCOMPARE(menus.front()->text(), QStringLiteral("&Help"));
        const QList<QAction*> items = menus.front()->menu()->actions();
        QCOMPARE(items.size(), 1);
        QCOMPARE(items.front()->text(), QStringLiteral("&About TolvaneLoaderPC..."));
        QCOMPARE(frame.NewAction().shortcut(), QKeySequence(QStringLiteral("Ctrl+N")));
        QCOMPARE(frame.OpenAction().shortcut(), QKeySequence(QStringLiteral("Ctrl+O")));

        items.front()->trigger();
        auto* about = frame.findChild<CAboutDlg*>();
        QVERIFY(about != nullptr);
        // Polls until the dialog is visible or kActionBoundMs has passed.
        QTRY_VERIFY_WITH_TIMEOUT(about->isVisible(), kActionBoundMs);
        QCOMPARE(about->windowTitle(), QStringLiteral("About Tolvane  DK4xx  PC  Loader"));
        QCOMPARE(Control<QLabel>(*about, "versionLabel")->text(), QStringLiteral("Tolvane DK4xxPCLoader Version 1.0"));
        QVERIFY(!Control<QLabel>(*about, "iconLabel")->pixmap().isNull());
        // QPointer becomes null once the dialog is deleted, so the check proves OK destroyed it
        // rather than only hiding it.
        QPointer<CAboutDlg> closing(about);
        Control<QPushButton>(*about, "okButton")->click();
        QTRY_VERIFY_WITH_TIMEOUT(closing.isNull(), kActionBoundMs);
    }

    // Without a ready port, a target or a file, each command answers with its first failed
    // precondition only, and changes nothing.
    void preconditionsInTheirOrder()
    {
        TempDir folder;
        QVERIFY(!folder.Path().empty());
        RecordingNotice notice;
        ScriptedFiles files;
        CTolvaneLoaderPCView view(notice, files);
        // A path in an empty folder, so opening the port at start-up fails with "no such device".
        view.SetStartPort(QString::fromStdString(folder.Path() + "/no-such-port"));
        view.OnInitialUpdate();
        WAIT_IDLE(view);
        // The system's text, then the port tried and why on a line of its own.
        QCOMPARE(notice.Take(),
            Only(AppBox(std::string(texts::kCannotOpenCom) + "\n" + folder.Path() + "/no-such-port: no such device")));

        // Clicks the button and returns every notice the click produced.
        const auto answerOf = [&](const char* button) { return AnswerTo(view, notice, button); };
        QCOMPARE(answerOf("connectTargetButton"), Only(AppBox(texts::kPortNotSetUp)));
        QCOMPARE(answerOf("startLoadingButton"), Only(AppBox(texts::kNotConnectedYet)));
        QCOMPARE(answerOf("verifyButton"), Only(AppBox(texts::kHexNotOpened)));
        QCOMPARE(FieldText(view, "connectionEdit"), Str(texts::kNotConnected));

        // A cancelled Browse at the start empties the field that said "Not opened".
        files.nextAnswer.clear();
        Click(view, "browseButton");
        WAIT_IDLE(view);
        QCOMPARE(FieldText(view, "hexFileEdit"), QString());
        QCOMPARE(files.asked.back().title, QStringLiteral("Select the Hex file"));
        QVERIFY(files.asked.back().filter.startsWith(QStringLiteral("Hex Files (*.Hex")));

        const std::string hexPath = WriteTextFile(folder.Path() + "/good.hex", ValidHexText(3));
        files.nextAnswer = QString::fromStdString(hexPath);
        // A valid file shows nothing and fills the field with its path.
        QCOMPARE(answerOf("browseButton"), Nothing());
        QCOMPARE(FieldText(view, "hexFileEdit"), QString::fromStdString(hexPath));

        // The target comes first for Start Loading; Verify reads a board once it is connected, and
        // connecting needs the port.
        QCOMPARE(answerOf("startLoadingButton"), Only(AppBox(texts::kNotConnectedYet)));
        // Now that a file is chosen, Verify's next missing precondition is the port.
        QCOMPARE(answerOf("verifyButton"), Only(AppBox(texts::kPortNotSetUp)));
        QCOMPARE(FieldText(view, "statusEdit"), QString());

        // A file that would not load as written is refused with its line; the earlier one stays.
        std::string bad = ValidHexText(2);
        // Swapping between '0' and '1' changes the digit whatever it was, so the checksum fails in
        // every case.
        bad[9] = bad[9] == '0' ? '1' : '0'; // a data digit of the first record: its checksum no longer holds
        files.nextAnswer = QString::fromStdString(WriteTextFile(folder.Path() + "/bad.hex", bad));
        const std::vector<Shown> refused = answerOf("browseButton");
        QCOMPARE(refused.size(), std::size_t { 1 });
        QCOMPARE(refused.front().what, Shown::What::ApplicationBox);
        // The refusal begins with the file's name and the line that failed.
        QVERIFY2(refused.front().text.startsWith(QStringLiteral("bad.hex: line 1")), toString(refused.front()));
        QCOMPARE(FieldText(view, "hexFileEdit"), QString::fromStdString(hexPath));

        // A file that cannot be read says so, and why; the earlier one stays.
        files.nextAnswer = QString::fromStdString(folder.Path() + "/missing.hex");
        const std::vector<Shown> unreadable = answerOf("browseButton");
        QCOMPARE(unreadable.size(), std::size_t { 1 });
        QCOMPARE(unreadable.front().what, Shown::What::ApplicationBox);
        QVERIFY2(unreadable.front().text.startsWith(QStringLiteral("missing.hex: does not exist")),
            toString(unreadable.front()));
        QCOMPARE(FieldText(view, "hexFileEdit"), QString::fromStdString(hexPath));
    }

    // Re-Set COM reads the port box as typed and hands it to the session (which port each text
    // names is the session's, tested with it); a failure leaves " ", which asks for a port. No row
    // touches a port of the machine.
    void resetComPortTexts_data()
    {
        QTest::addColumn<QString>("typed"); // LINE: the test's pseudo-terminal; MISSING: no such device
        QTest::addColumn<bool>("opens");
        QTest::addColumn<QString>("why"); // the second line of the box
        // A port that opens shows no box, so it has no second line.
        QTest::newRow("a pseudo-terminal") << "LINE" << true << QString();
        QTest::newRow("a device that is not there") << "MISSING" << false << "MISSING: no such device";
        QTest::newRow("port 0: not a digit") << "COMx" << false << "COMx: names no port";
    }

    void resetComPortTexts()
    {
        QFETCH(QString, typed);
        QFETCH(bool, opens);
        QFETCH(QString, why);
        TempDir folder;
        PtyPair start;
        PtyPair line;
        QVERIFY(start.Ok() && line.Ok() && !folder.Path().empty());
        // The placeholders are replaced here because the paths exist only once the fixtures have
        // been made.
        typed.replace(QStringLiteral("LINE"), QString::fromStdString(line.SlavePath()));
        typed.replace(QStringLiteral("MISSING"), QString::fromStdString(folder.Path() + "/ttyUSB9"));
        why.replace(QStringLiteral("MISSING"), QString::fromStdString(folder.Path() + "/ttyUSB9"));
        RecordingNotice notice;
        ScriptedFiles files;
        CTolvaneLoaderPCView view(notice, files);
        // Start-up uses a second pseudo-terminal, so it shows nothing, and Re-Set COM then moves
        // away from it.
        view.SetStartPort(QString::fromStdString(start.SlavePath()));
        view.OnInitialUpdate();
        WAIT_IDLE(view);
        QCOMPARE(notice.Take(), Nothing());

        TypePort(view, typed);
        Click(view, "resetComButton");
        WAIT_IDLE(view);
        if (opens) {
            QCOMPARE(notice.Take(), Nothing());
            QCOMPARE(PortText(view), typed);
            // The session opened exactly the text that was typed.
            QCOMPARE(QString::fromStdString(view.GetSession().PortDevicePath()), typed);
            QVERIFY(view.GetSession().Progress().portReady);
            return;
        }
        // On failure, the box gives Re-Set COM's text and then the port tried and why.
        QCOMPARE(notice.Take(), Only(AppBox((Str(texts::kCannotOpenComPort) + QLatin1Char('\n') + why).toStdString())));
        QCOMPARE(PortText(view), QStringLiteral(" "));
        // With the box left at " ", a second click asks for a port, and no port is left ready.
        Click(view, "resetComButton");
        WAIT_IDLE(view);
        QCOMPARE(notice.Take(), Only(AppBox(texts::kSelectPort)));
        QCOMPARE(PortText(view), QStringLiteral(" "));
        QVERIFY(!view.GetSession().Progress().portReady);
    }

    void resetComToADevicePath()
    {
        PtyPair first;
        PtyPair second;
        QVERIFY(first.Ok() && second.Ok());
        RecordingNotice notice;
        ScriptedFiles files;
        CTolvaneLoaderPCView view(notice, files);
        view.SetStartPort(QString::fromStdString(first.SlavePath()));
        view.OnInitialUpdate();
        WAIT_IDLE(view);

        const QString path = QString::fromStdString(second.SlavePath());
        TypePort(view, path);
        Click(view, "resetComButton");
        WAIT_IDLE(view);
        QCOMPARE(notice.Take(), Nothing());
        QCOMPARE(PortText(view), path);
        QVERIFY(view.GetSession().Progress().portReady);
        // The session now holds the second line, not the one from start-up.
        QCOMPARE(view.GetSession().PortDevicePath(), second.SlavePath());

        // The same port again: closed and reopened.
        Click(view, "resetComButton");
        WAIT_IDLE(view);
        QCOMPARE(notice.Take(), Nothing());
        QCOMPARE(PortText(view), path);
        QVERIFY(view.GetSession().Progress().portReady);
    }

    // New and Open run the initial update again: the port the form holds is closed first, so
    // reopening it does not fail on its own lock.
    void newAndOpenRerunTheInitialUpdate()
    {
        TempDir folder;
        QVERIFY(!folder.Path().empty());
        Program program;
        // --simulate starts on a simulated line, whose port text begins with /dev/.
        QVERIFY(program.Start({ QStringLiteral("--simulate") }));
        CTolvaneLoaderPCView& view = program.View();
        WAIT_IDLE(view);
        QCOMPARE(program.notice.Take(), Nothing());
        const QString simulatedLine = PortText(view);
        QVERIFY(simulatedLine.startsWith(QStringLiteral("/dev/")));
        QVERIFY(view.GetSession().Progress().portReady);

        // Any file opens as a document; its content does not matter.
        program.files.nextAnswer
            = QString::fromStdString(WriteTextFile(folder.Path() + "/notes.txt", "anything at all"));
        program.app.Frame()->OpenAction().trigger();
        WAIT_IDLE(view);
        QCOMPARE(program.notice.Take(), Nothing());
        QCOMPARE(program.app.Frame()->windowTitle(), WindowTitleFor(QStringLiteral("notes.txt")));
        // Open's file dialog uses no filter, unlike Browse's hex filter.
        QCOMPARE(program.files.asked.back().filter, QString());
        QCOMPARE(PortText(view), simulatedLine);
        QVERIFY(view.GetSession().Progress().portReady);

        // After typing over the port box, New restores the simulated line and resets the hex
        // field, as the initial update does.
        TypePort(view, QStringLiteral("typed over"));
        program.app.Frame()->NewAction().trigger();
        WAIT_IDLE(view);
        QCOMPARE(program.notice.Take(), Nothing());
        QCOMPARE(program.app.Frame()->windowTitle(), WindowTitleFor(QStringLiteral("Quorvane Technology")));
        QCOMPARE(PortText(view), simulatedLine);
        QCOMPARE(FieldText(view, "hexFileEdit"), Str(texts::kNotOpened));
        QVERIFY(view.GetSession().Progress().portReady);
    }

    void recentFilesKeepTheLatestFour()
    {
        TempDir folder;
        QVERIFY(!folder.Path().empty());
        // Removes any list left from earlier runs so that only these opens count.
        QSettings().remove(QStringLiteral("Recent File List"));
        Program program;
        QVERIFY(program.Start());
        WAIT_IDLE(program.View());
        QStringList opened;
        for (int n = 1; n <= 5; ++n) {
            const QString path
                = QString::fromStdString(WriteTextFile(folder.Path() + "/document" + std::to_string(n) + ".dat", "x"));
            QVERIFY(program.app.OpenDocument(path));
            WAIT_IDLE(program.View());
            // Prepending keeps the newest first: after five opens the list runs document5 to
            // document1, and latestFour holds 5, 4, 3 and 2.
            opened.prepend(path);
        }
        const QStringList latestFour = opened.mid(0, 4);
        QCOMPARE(program.app.RecentFiles().Entries(), latestFour);
        QSettings settings;
        QCOMPARE(settings.organizationName(), QStringLiteral("Local AppWizard-Generated Applications"));
        QCOMPARE(settings.applicationName(), QStringLiteral("TolvaneLoaderPC"));
        for (int n = 1; n <= 4; ++n)
            QCOMPARE(settings.value(QStringLiteral("Recent File List/File%1").arg(n)).toString(), latestFour.at(n - 1));
        // The oldest of the five opens is dropped from the stored settings as well.
        QVERIFY(!settings.contains(QStringLiteral("Recent File List/File5")));

        // A file that cannot be opened: the framework's message, the document as it was.
        program.notice.Take();
        const QString missing = QString::fromStdString(folder.Path() + "/missing.dat");
        QVERIFY(!program.app.OpenDocument(missing));
        const Shown cannotOpen { Shown::What::ApplicationBox, QStringLiteral("Cannot open the document ") + missing };
        QCOMPARE(program.notice.Take(), Only(cannotOpen));
        QCOMPARE(program.app.Frame()->windowTitle(), WindowTitleFor(QStringLiteral("document5.dat")));
        QCOMPARE(program.app.RecentFiles().Entries(), latestFour);
    }

    void commandLineDocument()
    {
        TempDir folder;
        QVERIFY(!folder.Path().empty());
        const QString path = QString::fromStdString(WriteTextFile(folder.Path() + "/board.cfg", "x"));
        {
            Program program;
            QVERIFY(program.Start({ path }));
            WAIT_IDLE(program.View());
            QCOMPARE(program.app.Frame()->windowTitle(), WindowTitleFor(QStringLiteral("board.cfg")));
            QCOMPARE(program.app.Document().Title(), QStringLiteral("board.cfg"));
        }
        Program missing;
        // A command-line document that does not exist makes Start fail with a non-zero exit
        // status.
        QVERIFY(!missing.Start({ QString::fromStdString(folder.Path() + "/missing.cfg") }));
        QVERIFY(missing.app.ExitStatus() != 0);
        Program twoDocuments;
        // Two documents on the command line are refused in the same way.
        QVERIFY(!twoDocuments.Start({ path, path }));
        QVERIFY(twoDocuments.app.ExitStatus() != 0);
    }

private:
    // Kept for the whole test run, because initTestCase hands its path to QSettings.
    QTemporaryDir m_settings;
};

// Creates the application and runs the slots; the moc include is needed because the Q_OBJECT class
// is defined in this .cpp file.
QTEST_MAIN(FormTest)
#include "FormTest.moc"
