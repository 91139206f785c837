#pragma once
// The loader form in Qt: the whole content of the main window. The form's logic (FormLogic)
// decides everything the form shows and does; this view only carries it out with Qt's controls:
// fields, boxes, the beep, the buttons' state, the file dialog, the 200 ms timer, and the jobs,
// which run on Qt's thread pool and come back on the window's thread.

#include "form/FormLogic.h"
#include "form/FormView.h"
#include "ui/BenchPanel.h"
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
class FormSettings;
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
    // What the form remembers across restarts, and where its board log goes.
    void SetSettings(FormSettings* settings) { m_logic.SetSettings(settings); }
    void SetBoardLog(const QString& path) { m_logic.SetBoardLog(path.toStdString()); }

    // The bench below the form. It is no child of the view: the window places it below the form
    // (and owns it from then on); a view shown alone deletes it.
    BenchPanel* Bench() const { return m_bench.data(); }
    // The form's logic, for the program's own runs (a picture of the window after some boards).
    FormLogic& Logic() { return m_logic; }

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
    void CloseWindow() override;
    void ShowVerdict(Verdict verdict, const std::string& text) override;
    void SetPortChoices(const std::vector<PortChoice>& choices) override;
    void ShowNextBoard(bool on) override;
    void ShowReplyTimeout(int seconds) override;
    void AppendLogLine(const std::string& line) override;
    void ShowLogPane(bool shown) override;
    void OpenFolder(const std::string& folder) override;

    // Enter or Return on a focused button presses it, as on a dialog.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void ConnectBench();
    void AddKeys();

    UserNotice& m_notice;
    FileChooser& m_files;
    std::unique_ptr<Ui::LoaderForm> m_form;
    QPointer<BenchPanel> m_bench;
    QPointer<QWidget> m_focusBeforeAction; // the disabled buttons hand focus on; it comes back
    QTimer m_timer;
    FormLogic m_logic;
    QtJobRunner m_jobs; // after the form's logic: a running job ends before the logic goes
};
