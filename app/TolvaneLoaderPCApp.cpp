/*
 * Starts the program and carries out About, New and Open. InitInstance parses the command line,
 * builds the view and frame and links their signals, and may start the simulated board. It then
 * opens or creates the document and queues the command-line steps, which run one by one whenever
 * the form is idle. Exit status is 0 for help, version or a saved picture, 2 for bad usage and 1
 * for any other failure. New and Open do nothing while the view is busy.
 */
#include "app/TolvaneLoaderPCApp.h"

#include "app/AboutDlg.h"
#include "app/MainFrame.h"
#include "app/Resources.h"
#include "form/ShellTexts.h"
#include "form/SimulatedBoard.h"
#include "sim/SimTarget.h"
#include "ui/FileChooser.h"
#include "ui/QtText.h"
#include "ui/TolvaneLoaderPCView.h"
#include "ui/UserNotice.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QIcon>
#include <QStandardPaths>
#include <QTimer>

#include <chrono>
#include <cstdio>

namespace {

constexpr int kExitUsage = 2;
constexpr int kExitFailed = 1;

// Messages go to standard error with the program's name in front, since the window may not exist
// yet.
void Complain(const QString& text)
{
    std::fprintf(stderr, "dk4xx-loader: %s\n", qPrintable(text));
}

} // namespace

CTolvaneLoaderPCApp::CTolvaneLoaderPCApp(UserNotice& notice, FileChooser& files)
    : m_notice(notice)
    , m_files(files)
{
}

// The window goes before the simulated target whose line its port holds.
CTolvaneLoaderPCApp::~CTolvaneLoaderPCApp()
{
    m_frame.reset();
    m_simulated.reset();
}

bool CTolvaneLoaderPCApp::InitInstance(const QStringList& arguments)
{
    InitLoaderResources();
    // These names are set before anything reads settings or the data folder, because QSettings
    // with no arguments and AppDataLocation both depend on them.
    QCoreApplication::setOrganizationName(ToQString(shelltexts::kSettingsKey));
    QCoreApplication::setApplicationName(ToQString(shelltexts::kApplicationName));
    QCoreApplication::setApplicationVersion(ToQString(shelltexts::kVersion));
    QGuiApplication::setDesktopFileName(QStringLiteral("dk4xx-loader"));
    QGuiApplication::setWindowIcon(LoaderIcon());

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Loads an Intel HEX file into a Tolvane DK4xx target over a serial line."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const QCommandLineOption simulate(QStringLiteral("simulate"),
        QStringLiteral("Start with the built-in simulated target on a pseudo-terminal; Connect Target powers it up."));
    const QCommandLineOption screenshot(QStringLiteral("screenshot"),
        QStringLiteral("Save a picture of the window to FILE once it is ready, then end."), QStringLiteral("FILE"));
    // For a picture of the bench: a HEX file chosen, and boards run on the simulated target.
    const QCommandLineOption hexFile(
        QStringLiteral("hex"), QStringLiteral("Choose FILE as the HEX file at start."), QStringLiteral("FILE"));
    const QCommandLineOption boards(QStringLiteral("boards"),
        QStringLiteral("With --simulate and --hex, run Load and Verify on N boards once the window is ready."),
        QStringLiteral("N"));
    parser.addOption(simulate);
    parser.addOption(screenshot);
    parser.addOption(hexFile);
    parser.addOption(boards);
    parser.addPositionalArgument(
        QStringLiteral("document"), QStringLiteral("A file to open as the document."), QStringLiteral("[document]"));
    // More than one positional argument is no parse error and has no error text, so the fixed
    // message is used for that case.
    if (!parser.parse(arguments) || parser.positionalArguments().size() > 1) {
        Complain(parser.errorText().isEmpty() ? QStringLiteral("one document at most") : parser.errorText());
        m_exitStatus = kExitUsage;
        return false;
    }
    // Help and version are printed to stdout and end with status 0 before any window is built.
    if (parser.isSet(help) || parser.isSet(version)) {
        std::fputs(qPrintable(parser.isSet(help) ? parser.helpText()
                                                 : QCoreApplication::applicationName() + QLatin1Char(' ')
                               + QCoreApplication::applicationVersion() + QLatin1Char('\n')),
            stdout);
        m_exitStatus = 0;
        return false;
    }

    // The stored list is loaded before any Open, so that Add builds on it.
    m_recentFiles.Load();
    auto view = std::make_unique<CTolvaneLoaderPCView>(m_notice, m_files);
    m_view = view.get();
    // An empty start port leaves the view at its own default.
    if (!m_startPort.isEmpty())
        m_view->SetStartPort(m_startPort);
    m_view->SetSettings(&m_settings);
    m_view->SetBoardLog(BoardLogPath());
    // The frame takes ownership of the view here, and m_view remains a pointer that does not own
    // it.
    m_frame = std::make_unique<CMainFrame>(view.release());
    // This is connected before New or Open runs, so the first title already reaches the window.
    connect(&m_document, &CTolvaneLoaderPCDoc::titleChanged, m_frame.get(), &CMainFrame::ShowDocumentTitle);
    connect(&m_frame->NewAction(), &QAction::triggered, this, &CTolvaneLoaderPCApp::OnFileNew);
    connect(&m_frame->OpenAction(), &QAction::triggered, this, &CTolvaneLoaderPCApp::OnFileOpen);
    connect(&m_frame->AboutAction(), &QAction::triggered, this, &CTolvaneLoaderPCApp::OnAppAbout);

    // The board is started only after the view exists, because the view is handed the board as its
    // target supply.
    if (parser.isSet(simulate) && !StartSimulatedBoard()) {
        Complain(QStringLiteral("cannot start the simulated target (no pseudo-terminal available)"));
        m_exitStatus = kExitFailed;
        return false;
    }

    const QStringList documents = parser.positionalArguments();
    // With no document named, New sets the default title and runs the initial update. A document
    // that cannot be opened here ends the program rather than showing a box.
    if (documents.isEmpty()) {
        OnFileNew();
    } else if (!m_document.OnOpenDocument(documents.front())) {
        Complain(ToQString(shelltexts::kCannotOpenDocument) + documents.front());
        m_exitStatus = kExitFailed;
        return false;
    } else {
        m_recentFiles.Add(m_document.PathName());
        m_view->OnInitialUpdate();
    }

    // Steps run in the order they are added: choose the HEX file, run the boards, then take the
    // picture, so the picture shows the boards' outcome. A value of N that is not a number becomes
    // 0 through toInt.
    IdleSteps steps;
    if (parser.isSet(hexFile))
        steps.Add([this, path = parser.value(hexFile)] { m_view->Logic().ChooseHexFile(path.toStdString()); });
    if (parser.isSet(boards))
        steps.Add([this, count = parser.value(boards).toInt()] { m_view->Logic().RunBoards(count); });
    if (parser.isSet(screenshot))
        steps.Add([this, path = parser.value(screenshot)] { SaveScreenshot(path); });
    // The steps are queued before show(), but zero-delay timers fire only once the event loop
    // runs, which is after the window is shown.
    WhenIdle(std::move(steps));
    m_frame->show();
    return true;
}

QString CTolvaneLoaderPCApp::BoardLogPath()
{
    // AppDataLocation is built from the organization and application names set in InitInstance,
    // and mkpath makes the folder if it is missing.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(folder);
    return folder + QStringLiteral("/boards.jsonl");
}

void CTolvaneLoaderPCApp::WhenIdle(IdleSteps steps)
{
    // A later call replaces any steps still pending.
    m_idleSteps = std::move(steps);
    if (m_idleSteps.Empty())
        return;
    // Each time the view stops being busy, another step is queued, so a step that starts work
    // continues the chain only when that work ends.
    connect(m_view, &CTolvaneLoaderPCView::busyChanged, this, [this](bool busy) {
        if (!busy)
            QTimer::singleShot(0, this, &CTolvaneLoaderPCApp::RunIdleStep);
    });
    QTimer::singleShot(0, this, &CTolvaneLoaderPCApp::RunIdleStep);
}

void CTolvaneLoaderPCApp::RunIdleStep()
{
    // When RunNext reports true, the next step is queued at once. Otherwise the chain waits for
    // busyChanged(false).
    if (m_idleSteps.RunNext(m_view->Logic()))
        QTimer::singleShot(0, this, &CTolvaneLoaderPCApp::RunIdleStep);
}

bool CTolvaneLoaderPCApp::StartSimulatedBoard()
{
    sim::SimOptions options;
    options.baud = SimulatedBoard::kWindowBaud;
    m_simulated = std::make_unique<SimulatedBoard>(options, m_simulatedPowerUpDelay);
    if (!m_simulated->Start())
        return false;
    // The view gets the board only after Start has succeeded.
    m_view->SetTargetSupply(m_simulated.get());
    return true;
}

void CTolvaneLoaderPCApp::OnAppAbout()
{
    // open() shows the dialog window-modal and returns at once. WA_DeleteOnClose frees it when it
    // closes, so no pointer is kept.
    auto* about = new CAboutDlg(m_frame.get());
    about->setAttribute(Qt::WA_DeleteOnClose);
    about->open();
}

void CTolvaneLoaderPCApp::OnFileNew()
{
    // This check applies even when the method is called directly rather than through the disabled
    // key.
    if (m_view->Busy())
        return;
    m_document.OnNewDocument();
    m_view->OnInitialUpdate();
}

void CTolvaneLoaderPCApp::OnFileOpen()
{
    if (m_view->Busy())
        return;
    // The chooser answers through a callback, and an empty path is ignored.
    m_files.Ask(m_frame.get(), { ToQString(shelltexts::kOpenTitle), QString() }, [this](const QString& path) {
        if (!path.isEmpty())
            OpenDocument(path);
    });
}

bool CTolvaneLoaderPCApp::OpenDocument(const QString& path)
{
    // Busy is checked again because the view may have become busy while the chooser was open.
    if (m_view->Busy())
        return false;
    if (!m_document.OnOpenDocument(path)) {
        m_notice.ShowBox(BoxKind::Application, ToQString(shelltexts::kCannotOpenDocument) + path, m_frame.get());
        return false;
    }
    // PathName is absolute, so the same file reached by two relative paths takes a single slot.
    m_recentFiles.Add(m_document.PathName());
    m_view->OnInitialUpdate();
    return true;
}

void CTolvaneLoaderPCApp::SaveScreenshot(const QString& path)
{
    // grab renders the frame to a pixmap, and save picks the image format from the file's suffix.
    // Exiting then ends the event loop with 0 or 1.
    const bool saved = m_frame->grab().save(path);
    if (!saved)
        Complain(QStringLiteral("cannot write the picture to ") + path);
    QCoreApplication::exit(saved ? 0 : kExitFailed);
}
