#pragma once
// The loader form in Qt: the whole content of the main window. The form's logic (FormLogic)
// decides everything the form shows and does; this view only carries it out with Qt's controls:
// fields, boxes, the beep, the buttons' state, the file dialog, the 200 ms timer, and the jobs,
// which run on Qt's thread pool and come back on the window's thread.

#include "form/FormLogic.h"
#include "form/FormView.h"
#include "ui/QtJobRunner.h"

#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <memory>

namespace Ui {
class LoaderForm;
}
class FileChooser;
class TargetSupply;
class UserNotice;

class CTolvaneLoaderPCView : public QWidget, private FormView {
    Q_OBJECT
public:
    CTolvaneLoaderPCView(UserNotice& notice, FileChooser& files, QWidget* parent = nullptr);
    // Stops a running action and waits for it; the session then closes the port and deletes the
    // working files of an unfinished round.
    ~CTolvaneLoaderPCView() override;

    // The port the initial update opens: "COM1" unless set here.
    void SetStartPort(const QString& portText) { m_logic.SetStartPort(portText.toStdString()); }
    // A target the program supplies itself; the initial update then opens its line.
    void SetTargetSupply(TargetSupply* supply) { m_logic.SetTargetSupply(supply); }

    // Resets the form and the session and opens the start port (again, for New and Open).
    void OnInitialUpdate() { m_logic.OnInitialUpdate(); }

    // The window is closing. True when it may close now (the port is closed and the working
    // files deleted); false while a running action is being stopped: readyToClose follows.
    bool RequestClose() { return m_logic.RequestClose(); }

    // The form's own size: the dialog units of its font in pixels.
    QSize sizeHint() const override { return minimumSize(); }

    bool Busy() const { return m_logic.Busy(); }
    bool Refreshing() const { return m_timer.isActive(); }
    const Session& GetSession() const { return m_logic.GetSession(); }

signals:
    void busyChanged(bool busy);
    void readyToClose();

private:
    // FormView.
    void SetField(FormField field, const std::string& text) override;
    std::string PortText() const override;
    void SetProgressBar(int percent) override;
    void ShowBox(BoxKind kind, const std::string& text) override;
    void AskToConfirm(const std::string& text, std::function<void(bool yes)> answer) override;
    void Beep() override;
    void ShowBusy(bool busy) override;
    void DisableCancel() override;
    void AskForFile(const FileQuestion& question, FileAnswer answer) override;
    void StartTimer(int periodMs) override;
    void StopTimer() override;
    void RunJob(std::unique_ptr<FormJob> job) override;
    void UseWorkingFolder(const std::string& folder) override;
    void CloseWindow() override;

    UserNotice& m_notice;
    FileChooser& m_files;
    std::unique_ptr<Ui::LoaderForm> m_form;
    QPointer<QWidget> m_focusBeforeAction; // the disabled buttons hand focus on; it comes back
    QTimer m_timer;
    FormLogic m_logic;
    QtJobRunner m_jobs; // after the form's logic: a running job ends before the logic goes
};
