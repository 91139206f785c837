/*
 * Starts and runs the program. InitInstance parses the command line, loads the recent list, builds
 * the frame and the view, can start the simulated target, opens the named document or a new one,
 * shows the window and queues the command-line steps. MessageLoop then runs until WM_QUIT. Frame
 * commands come through OnFrameCommand, which sends them to About, New, Open or the idle-step
 * runner. Boxes and dialogs open under a ModalScope on the tracker that the frame and the view
 * share.
 */
#include "win/TolvaneLoaderPCApp.h"

#include "form/ShellTexts.h"
#include "form/SimulatedBoard.h"
#include "resource.h"
#include "win/AboutDlg.h"
#include "win/BoardLogPath.h"
#include "win/FileDialog.h"
#include "win/TolvaneLoaderPCView.h"
#include "win/WinText.h"
#include "win/WindowCommandLine.h"

#include <array>

namespace {

// With 0 for help or version, these are the exit statuses returned when start-up ends early.
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// The command the frame passes on to run the next step of the start once the form is idle; a
// number of no menu or key.
constexpr int kRunIdleStep = 0x7F01;

// One row of the table OnFrameCommand scans: a command number and the member that handles it.
struct AppCommand {
    int command;
    void (CTolvaneLoaderPCApp::*handler)();
};

} // namespace

CTolvaneLoaderPCApp::CTolvaneLoaderPCApp(HINSTANCE instance)
    : m_instance(instance)
{
}

CTolvaneLoaderPCApp::~CTolvaneLoaderPCApp()
{
    // The main window is gone already unless the program ended at its start; the frame goes before
    // the form it tells of its activation. The form then stops a running action and closes its
    // port, before the simulated target whose line the port holds goes.
    m_frame.reset();
    m_view.reset();
    m_simulated.reset();
}

int CTolvaneLoaderPCApp::Run(const std::vector<std::string>& arguments, int showCommand)
{
    // When start-up ends early, the loop is never entered and m_exitStatus is returned.
    if (!InitInstance(arguments, showCommand))
        return m_exitStatus;
    return MessageLoop();
}

bool CTolvaneLoaderPCApp::InitInstance(const std::vector<std::string>& arguments, int showCommand)
{
    const WindowCommandLine line = ParseWindowCommandLine(arguments);
    if (!line.error.empty()) {
        // A wrong command line shows the error with the usage text and ends with status 2.
        ShowApplicationBox("dk4xx-loader: " + line.error + "\n\n" + WindowUsageText());
        m_exitStatus = kExitUsage;
        return false;
    }
    // When both are asked for, help is shown rather than the version.
    if (line.help || line.version) {
        ShowApplicationBox(line.help
                ? WindowUsageText()
                : std::string(shelltexts::kApplicationName) + " " + std::string(shelltexts::kVersion));
        m_exitStatus = 0;
        return false;
    }

    // Loaded before any Open, so that Add puts the new path ahead of the stored entries instead of
    // writing over them.
    m_recentFiles.Load();
    FrameCommands& commands = *this;
    m_frame = std::make_unique<CMainFrame>(m_instance, commands, m_modal);
    m_view = std::make_unique<CTolvaneLoaderPCView>(m_instance, m_modal);
    // The form is made as a child of the frame's window, so the frame must exist first.
    if (!m_frame->Create() || !m_view->Create(m_frame->Window())) {
        ShowApplicationBox("dk4xx-loader: the window cannot be made");
        m_exitStatus = kExitFailed;
        return false;
    }
    m_frame->SetView(*m_view);
    m_view->SetSettings(&m_settings);
    m_view->SetBoardLog(BoardLogPath());

    // A simulated target that cannot start ends start-up with status 1.
    if (line.simulate && !StartSimulatedBoard()) {
        ShowApplicationBox("dk4xx-loader: cannot start the simulated target");
        m_exitStatus = kExitFailed;
        return false;
    }
    if (line.document.empty()) {
        OnFileNew();
    } else if (!m_document.OnOpenDocument(line.document)) {
        ShowApplicationBox(std::string(shelltexts::kCannotOpenDocument) + line.document);
        m_exitStatus = kExitFailed;
        return false;
    } else {
        m_recentFiles.Add(m_document.PathName());
        m_frame->ShowDocumentTitle(m_document.Title());
        m_view->OnInitialUpdate();
    }
    ::ShowWindow(m_frame->Window(), showCommand);
    ::UpdateWindow(m_frame->Window());

    // The steps run in order. For example, --hex a.hex --boards 3 first chooses a.hex, then runs 3
    // boards once the form is idle again.
    IdleSteps steps;
    if (!line.hexFile.empty())
        steps.Add([this, path = line.hexFile] { m_view->Logic().ChooseHexFile(path); });
    if (line.boards > 0)
        steps.Add([this, count = line.boards] { m_view->Logic().RunBoards(count); });
    WhenIdle(std::move(steps));
    return true;
}

void CTolvaneLoaderPCApp::WhenIdle(IdleSteps steps)
{
    m_idleSteps = std::move(steps);
    if (m_idleSteps.Empty())
        return;
    // From the message loop, after the code that ended the job has returned.
    HWND frame = m_frame->Window();
    // Each time the view reports it is no longer busy, the next step is posted.
    m_view->SetBusyChanged([frame](bool busy) {
        if (!busy)
            ::PostMessageW(frame, WM_COMMAND, kRunIdleStep, 0);
    });
    ::PostMessageW(frame, WM_COMMAND, kRunIdleStep, 0);
}

void CTolvaneLoaderPCApp::RunIdleStep()
{
    // When RunNext returns true, the next step is posted at once; otherwise the busy hook posts it
    // when the job ends.
    if (m_idleSteps.RunNext(m_view->Logic()))
        ::PostMessageW(m_frame->Window(), WM_COMMAND, kRunIdleStep, 0);
}

int CTolvaneLoaderPCApp::MessageLoop()
{
    MSG message {};
    // GetMessageW returns 0 on WM_QUIT and -1 on failure, and both end the loop.
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        HWND frame = m_frame->Window();
        // Accelerators come first, then the view's key and dialog handling; a message either one
        // takes is not dispatched.
        if (frame != nullptr && ::TranslateAcceleratorW(frame, m_frame->Accelerators(), &message))
            continue;
        if (m_view->PreTranslateMessage(message))
            continue;
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    // After WM_QUIT, wParam is the code the quit message carried.
    return static_cast<int>(message.wParam);
}

bool CTolvaneLoaderPCApp::StartSimulatedBoard()
{
    sim::SimOptions options;
    options.baud = SimulatedBoard::kWindowBaud;
    m_simulated = std::make_unique<SimulatedBoard>(options, SimulatedBoard::kWindowPowerUpDelay);
    if (!m_simulated->Start())
        return false;
    // The view gets the target only once Start has succeeded.
    m_view->SetTargetSupply(m_simulated.get());
    return true;
}

bool CTolvaneLoaderPCApp::OnFrameCommand(int command)
{
    static constexpr std::array kCommands {
        AppCommand { ID_APP_ABOUT, &CTolvaneLoaderPCApp::OnAppAbout },
        AppCommand { ID_FILE_NEW, &CTolvaneLoaderPCApp::OnFileNew },
        AppCommand { ID_FILE_OPEN, &CTolvaneLoaderPCApp::OnFileOpen },
        AppCommand { kRunIdleStep, &CTolvaneLoaderPCApp::RunIdleStep },
    };
    for (const AppCommand& entry : kCommands) {
        if (entry.command == command) {
            (this->*entry.handler)();
            return true;
        }
    }
    // A command not in the table is left to the frame.
    return false;
}

void CTolvaneLoaderPCApp::OnAppAbout()
{
    // The scope is held for the whole DoModal, so the tracker knows a modal dialog is up.
    const ModalScope modal(m_modal);
    CAboutDlg(m_instance).DoModal(m_frame->Window());
}

void CTolvaneLoaderPCApp::OnFileNew()
{
    // New and Open are ignored while the form runs an action.
    if (m_view->Busy())
        return;
    m_document.OnNewDocument();
    m_frame->ShowDocumentTitle(m_document.Title());
    m_view->OnInitialUpdate();
}

void CTolvaneLoaderPCApp::OnFileOpen()
{
    if (m_view->Busy())
        return;
    std::wstring path;
    {
        const ModalScope modal(m_modal);
        // An empty filter name and pattern are passed; an empty path means the dialog was
        // cancelled.
        path = AskOpenFileName(m_frame->Window(), WideFromUtf8(shelltexts::kOpenTitle), {}, {});
    }
    if (!path.empty())
        OpenDocument(Utf8FromWide(path));
}

bool CTolvaneLoaderPCApp::OpenDocument(const std::string& path)
{
    // Checked again because the file dialog ran its own message loop after the first check.
    if (m_view->Busy())
        return false;
    if (!m_document.OnOpenDocument(path)) {
        ShowApplicationBox(std::string(shelltexts::kCannotOpenDocument) + path);
        return false;
    }
    // The recent list takes the document's full path, not the path as it was given.
    m_recentFiles.Add(m_document.PathName());
    m_frame->ShowDocumentTitle(m_document.Title());
    m_view->OnInitialUpdate();
    return true;
}

void CTolvaneLoaderPCApp::ShowApplicationBox(const std::string& text)
{
    const ModalScope modal(m_modal);
    // Before the frame exists, the box has no owner.
    HWND owner = m_frame != nullptr ? m_frame->Window() : nullptr;
    ::MessageBoxW(owner, WideFromUtf8(text).c_str(), LoadResourceString(m_instance, IDS_APP_TITLE).c_str(),
        MB_OK | MB_ICONEXCLAMATION);
}
