#pragma once
// The loader form: the whole content of the main window. It shows the port, the connection, the
// HEX file, the records sent, the percent, the activity, the verify status and the progress bar,
// and carries out the five buttons by driving one Session.
//
// Every session action runs on a worker thread (ActionRunner): the window never waits on the
// line. While an action runs the five buttons are disabled, Cancel is offered, the form says what
// the action waits for, and a 200 ms timer shows the progress the session publishes. With no
// action running the timer is stopped.

#include "engine/Session.h"
#include "ui/ActionRunner.h"
#include "ui/OutcomeNotices.h"

#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <memory>
#include <optional>

namespace Ui {
class LoaderForm;
}
class FileChooser;
class TargetSupply;
class UserNotice;

class CTolvaneLoaderPCView : public QWidget {
    Q_OBJECT
public:
    CTolvaneLoaderPCView(UserNotice& notice, FileChooser& files, QWidget* parent = nullptr);
    // Stops a running action and waits for it; the session then closes the port and deletes the
    // working files of an unfinished round.
    ~CTolvaneLoaderPCView() override;

    // The port the initial update opens: "COM1" unless set here.
    void SetStartPort(const QString& portText) { m_startPort = portText; }
    // A target the program supplies itself; the initial update then opens its line.
    void SetTargetSupply(TargetSupply* supply) { m_supply = supply; }

    // Resets the form and the session and opens the start port (again, for New and Open).
    void OnInitialUpdate();

    // The window is closing. True when it may close now (the port is closed and the working
    // files deleted); false while a running action is being stopped: readyToClose follows.
    bool RequestClose();

    // The form's own size: the dialog units of its font in pixels.
    QSize sizeHint() const override { return minimumSize(); }

    bool Busy() const { return m_runner.Busy(); }
    bool Refreshing() const { return m_timer.isActive(); }
    Session& GetSession() { return m_session; }

signals:
    void busyChanged(bool busy);
    void readyToClose();

private:
    // What a running action waits for; written by the worker, shown by the timer.
    enum class WaitStage { Nothing, PowerUp, Erase };

    // The five buttons, Cancel and the refresh.
    void OnConnectTarget();
    void OnStartLoading();
    void OnBrowse();
    void OnVerify();
    void OnResetCom();
    void OnCancel();
    void OnTimer();

    // Writes the fields to the controls (false), or reads the port box back (true).
    void UpdateData(bool saveAndValidate);
    void Refresh(const SessionProgress& progress);

    void RunAction(WaitStage stage, ActionRunner::Action action);
    void OnActionEnded(const ActionRunner::Report& report);
    void SetBusy(bool busy);
    void ShowWaitStage();
    void Show(const std::optional<Notice>& notice);

    void OnHexFileAnswer(const QString& path);
    void ReportChoice(ChooseOutcome outcome, const QString& path, const QString& problem);
    void ReportConnect(ConnectOutcome outcome);
    void ReportResetCom(PortOutcome outcome);
    void ReportLoad(LoadOutcome outcome);
    void ReportVerify(VerifyOutcome outcome);
    std::string FreshTargetLine();

    UserNotice& m_notice;
    FileChooser& m_files;
    TargetSupply* m_supply = nullptr;
    std::unique_ptr<Ui::LoaderForm> m_form;

    // The form's fields.
    QString m_strConnection;
    float m_fRecords = 0.0f;
    QString m_strPercent;
    QString m_strHexFile;
    QString m_strVerify;
    QString m_strPort;
    QString m_strActivity;

    QString m_startPort;
    QString m_hexPath; // the HEX file in use, empty before one was opened
    bool m_closeRequested = false;
    QPointer<QWidget> m_focusBeforeAction; // the disabled buttons hand focus on; it comes back
    std::atomic<WaitStage> m_stage { WaitStage::Nothing };

    Session m_session;
    ActionRunner m_runner; // after the session: stops the action before the session goes
    QTimer m_timer;
};
