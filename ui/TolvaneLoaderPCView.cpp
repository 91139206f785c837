#include "ui/TolvaneLoaderPCView.h"

#include "engine/Texts.h"
#include "ui/DialogUnits.h"
#include "ui/FormTexts.h"
#include "ui/TargetSupply.h"
#include "ui/UserNotice.h"
#include "ui_LoaderForm.h"

#include <algorithm>

namespace {

// The form's size in dialog units.
constexpr QSize kFormUnits { 321, 244 };
constexpr int kRefreshMs = 200;
constexpr int kPercentMax = 100;

// Setting a line edit's text resets its cursor and selection; only a change is written.
void Write(QLineEdit& edit, const QString& text)
{
    if (edit.text() != text)
        edit.setText(text);
}

} // namespace

CTolvaneLoaderPCView::CTolvaneLoaderPCView(UserNotice& notice, FileChooser& files, QWidget* parent)
    : QWidget(parent)
    , m_notice(notice)
    , m_files(files)
    , m_form(std::make_unique<Ui::LoaderForm>())
    , m_startPort(ToQString(texts::kFirstPort))
{
    m_form->setupUi(this);
    m_form->cancelButton->setText(ToQString(formtexts::kCancel));
    PlaceInDialogUnits(*this, kFormUnits);
    m_form->portCombo->RefreshDevices();

    connect(m_form->connectTargetButton, &QPushButton::clicked, this, &CTolvaneLoaderPCView::OnConnectTarget);
    connect(m_form->startLoadingButton, &QPushButton::clicked, this, &CTolvaneLoaderPCView::OnStartLoading);
    connect(m_form->browseButton, &QPushButton::clicked, this, &CTolvaneLoaderPCView::OnBrowse);
    connect(m_form->verifyButton, &QPushButton::clicked, this, &CTolvaneLoaderPCView::OnVerify);
    connect(m_form->resetComButton, &QPushButton::clicked, this, &CTolvaneLoaderPCView::OnResetCom);
    connect(m_form->cancelButton, &QPushButton::clicked, this, &CTolvaneLoaderPCView::OnCancel);

    m_timer.setInterval(kRefreshMs);
    connect(&m_timer, &QTimer::timeout, this, &CTolvaneLoaderPCView::OnTimer);

    m_session.SetWaitHook(m_runner.Hook());
    connect(&m_runner, &ActionRunner::finished, this, &CTolvaneLoaderPCView::OnActionEnded);
}

CTolvaneLoaderPCView::~CTolvaneLoaderPCView() = default;

void CTolvaneLoaderPCView::OnInitialUpdate()
{
    if (Busy())
        return;
    // A supplied target may have moved to a line of its own since the start.
    if (m_supply != nullptr)
        m_startPort = QString::fromStdString(m_supply->CurrentLine());
    m_form->progressBar->setValue(0);
    m_strConnection = ToQString(texts::kNotConnected);
    m_strHexFile = ToQString(texts::kNotOpened);
    m_fRecords = 0.0f;
    m_strPercent = ToQString(texts::kPercentSign);
    m_strVerify.clear();
    m_strActivity.clear();
    m_hexPath.clear();
    m_strPort = m_startPort;
    UpdateData(false);

    const std::string port = m_startPort.toStdString();
    RunAction(WaitStage::Nothing, [this, port]() -> ActionRunner::Report {
        const PortOutcome outcome = m_session.SetUpPort(port);
        return [this, outcome] { Show(InitialPortNotice(outcome)); };
    });
}

bool CTolvaneLoaderPCView::RequestClose()
{
    if (!Busy()) {
        m_session.Abandon();
        return true;
    }
    m_closeRequested = true;
    m_runner.Cancel();
    return false;
}

void CTolvaneLoaderPCView::UpdateData(bool saveAndValidate)
{
    // The other fields only show what the session reports; whatever is typed into them is
    // replaced at the next refresh, so only the port box is read back.
    if (saveAndValidate) {
        m_strPort = m_form->portCombo->currentText();
        return;
    }
    Write(*m_form->connectionEdit, m_strConnection);
    Write(*m_form->recordsEdit, QString::number(static_cast<double>(m_fRecords), 'g', 6));
    Write(*m_form->percentEdit, m_strPercent);
    Write(*m_form->hexFileEdit, m_strHexFile);
    Write(*m_form->statusEdit, m_strVerify);
    if (m_form->portCombo->currentText() != m_strPort)
        m_form->portCombo->WritePortText(m_strPort);
    Write(*m_form->activityEdit, m_strActivity);
}

void CTolvaneLoaderPCView::Refresh(const SessionProgress& progress)
{
    m_strConnection = ToQString(progress.connected ? texts::kConnected : texts::kNotConnected);
    if (!progress.connected) {
        UpdateData(false);
        return;
    }
    m_form->progressBar->setValue(std::clamp(progress.percent, 0, kPercentMax));
    // The status belongs to the load of this round: empty until it has completed.
    m_strVerify = progress.loadFinished ? QString::fromStdString(progress.verifyText) : QString();
    // The records count stays as the load left it while the image is read back and verified.
    if (progress.phase == Phase::Loading)
        m_fRecords = progress.done;
    m_strPercent = QString::number(progress.percent) + ToQString(texts::kPercentSign);
    m_strActivity = QString::fromStdString(progress.activity);
    UpdateData(false);
}

void CTolvaneLoaderPCView::OnTimer()
{
    Refresh(m_session.Progress());
    ShowWaitStage();
}

void CTolvaneLoaderPCView::RunAction(WaitStage stage, ActionRunner::Action action)
{
    if (Busy())
        return;
    m_stage.store(stage);
    if (!m_runner.Run(std::move(action)))
        return;
    SetBusy(true);
}

void CTolvaneLoaderPCView::OnActionEnded(const ActionRunner::Report& report)
{
    m_stage.store(WaitStage::Nothing);
    Refresh(m_session.Progress());
    SetBusy(false);
    if (m_closeRequested) {
        m_session.Abandon();
        emit readyToClose();
        return;
    }
    if (report)
        report();
}

void CTolvaneLoaderPCView::SetBusy(bool busy)
{
    if (busy)
        m_focusBeforeAction = focusWidget();
    for (QPushButton* button : { m_form->connectTargetButton, m_form->startLoadingButton, m_form->browseButton,
             m_form->verifyButton, m_form->resetComButton }) {
        button->setEnabled(!busy);
    }
    m_form->cancelButton->setVisible(busy);
    m_form->cancelButton->setEnabled(busy);
    ShowWaitStage();
    if (busy) {
        m_timer.start();
    } else {
        m_timer.stop();
        QWidget* const focus
            = m_focusBeforeAction != nullptr ? m_focusBeforeAction.data() : m_form->connectTargetButton;
        focus->setFocus();
    }
    emit busyChanged(busy);
}

void CTolvaneLoaderPCView::ShowWaitStage()
{
    QString text;
    switch (m_stage.load()) {
    case WaitStage::Nothing: break;
    case WaitStage::PowerUp: text = ToQString(formtexts::kPowerUpNow); break;
    case WaitStage::Erase: text = ToQString(formtexts::kErasingTarget); break;
    }
    if (m_form->waitLabel->text() != text)
        m_form->waitLabel->setText(text);
}

void CTolvaneLoaderPCView::Show(const std::optional<Notice>& notice)
{
    if (notice)
        m_notice.ShowBox(notice->kind, notice->text, this);
}
