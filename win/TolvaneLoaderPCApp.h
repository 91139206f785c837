#pragma once
// The application: starts the program as a single-document, single-window desktop program with
// the loader form as its view, runs the message loop, and carries out About, New and Open.

#include "form/IdleSteps.h"
#include "win/MainFrame.h"
#include "win/ModalTracker.h"
#include "win/RecentFileList.h"
#include "win/RegistrySettings.h"
#include "win/TolvaneLoaderPCDoc.h"

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CTolvaneLoaderPCView;
class SimulatedBoard;

class CTolvaneLoaderPCApp : private FrameCommands {
public:
    explicit CTolvaneLoaderPCApp(HINSTANCE instance);
    ~CTolvaneLoaderPCApp();
    CTolvaneLoaderPCApp(const CTolvaneLoaderPCApp&) = delete;
    CTolvaneLoaderPCApp& operator=(const CTolvaneLoaderPCApp&) = delete;

    // InitInstance, then the message loop until the main window has closed. The program's exit
    // status: 0, 1 when it could not start (a document or the simulated target), 2 for a wrong
    // command line.
    int Run(const std::vector<std::string>& arguments, int showCommand);

private:
    // Reads the command line and the settings, creates the document, the main window and the
    // form, opens the document named on the command line (if any), runs the form's initial update
    // and shows the window. False when the program is to end at once, with m_exitStatus.
    bool InitInstance(const std::vector<std::string>& arguments, int showCommand);
    int MessageLoop();
    bool StartSimulatedBoard();
    // Runs the steps one after the other, each once the form is idle (--hex, --boards).
    void WhenIdle(IdleSteps steps);
    void RunIdleStep();

    bool OnFrameCommand(int command) override;
    void OnAppAbout();
    void OnFileNew();
    void OnFileOpen();
    // Open with a path already chosen: false (and a message) when it cannot be opened.
    bool OpenDocument(const std::string& path);
    // The application's box: owned by the main window (when there is one), with the exclamation
    // icon and the application's title.
    void ShowApplicationBox(const std::string& text);

    HINSTANCE m_instance;
    int m_exitStatus = 0;
    ModalTracker m_modal;
    RecentFileList m_recentFiles;
    CTolvaneLoaderPCDoc m_document;
    RegistrySettings m_settings;
    IdleSteps m_idleSteps;
    std::unique_ptr<SimulatedBoard> m_simulated; // outlives the form, whose port is on its line
    std::unique_ptr<CMainFrame> m_frame;
    std::unique_ptr<CTolvaneLoaderPCView> m_view;
};
