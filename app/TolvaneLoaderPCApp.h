#pragma once
// The application: starts the program as a single-document, single-window desktop program with
// the loader form as its view, and carries out About, New and Open.

#include "app/RecentFileList.h"
#include "app/TolvaneLoaderPCDoc.h"
#include "form/IdleSteps.h"
#include "form/SimulatedBoard.h"
#include "ui/QtFormSettings.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>

class CMainFrame;
class CTolvaneLoaderPCView;
class FileChooser;
class UserNotice;

class CTolvaneLoaderPCApp : public QObject {
    Q_OBJECT
public:
    CTolvaneLoaderPCApp(UserNotice& notice, FileChooser& files);
    ~CTolvaneLoaderPCApp() override;

    // Reads the command line, sets up the settings, creates the document, the main window and
    // the form, opens the document named on the command line (if any), runs the form's initial
    // update and shows the window. False when the program is to end at once, with ExitStatus().
    bool InitInstance(const QStringList& arguments);
    // The port the form opens at start instead of COM1; before InitInstance. Tests give one of
    // their own, so that no port of the machine is touched.
    void SetStartPort(const QString& portText) { m_startPort = portText; }
    // How long after Connect Target the simulated board of --simulate powers up (the window's
    // default is long enough to read the request to power it up); before InitInstance.
    void SetSimulatedPowerUpDelay(std::chrono::milliseconds delay) { m_simulatedPowerUpDelay = delay; }
    int ExitStatus() const { return m_exitStatus; }

    void OnAppAbout();
    void OnFileNew();
    void OnFileOpen();
    // Open with a path already chosen: false (and a message) when it cannot be opened.
    bool OpenDocument(const QString& path);

    CMainFrame* Frame() { return m_frame.get(); }
    CTolvaneLoaderPCView* View() { return m_view; }
    CTolvaneLoaderPCDoc& Document() { return m_document; }
    const RecentFileList& RecentFiles() const { return m_recentFiles; }
    SimulatedBoard* Simulated() { return m_simulated.get(); }

    // Where the window's board log goes: boards.jsonl in the user's data folder.
    static QString BoardLogPath();

private:
    bool StartSimulatedBoard();
    void SaveScreenshot(const QString& path);
    // Runs the steps one after the other, each once the form is idle.
    void WhenIdle(IdleSteps steps);
    void RunIdleStep();

    UserNotice& m_notice;
    FileChooser& m_files;
    int m_exitStatus = 0;
    QString m_startPort;
    std::chrono::milliseconds m_simulatedPowerUpDelay { SimulatedBoard::kWindowPowerUpDelay };
    RecentFileList m_recentFiles;
    QtFormSettings m_settings; // outlives the window, which reads and writes it
    IdleSteps m_idleSteps;
    CTolvaneLoaderPCDoc m_document;
    std::unique_ptr<SimulatedBoard> m_simulated; // outlives the window, whose port is on its line
    std::unique_ptr<CMainFrame> m_frame;
    CTolvaneLoaderPCView* m_view = nullptr; // owned by the frame
};
