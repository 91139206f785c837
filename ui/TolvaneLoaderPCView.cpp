#include "ui/TolvaneLoaderPCView.h"

#include "form/FormTexts.h"
#include "ui/DialogUnits.h"
#include "ui/FileChooser.h"
#include "ui/QtText.h"
#include "ui/UserNotice.h"
#include "ui_LoaderForm.h"

#include <QDir>

namespace {

// The form's size in dialog units.
constexpr QSize kFormUnits { 321, 244 };

// Setting a line edit's text resets its cursor and selection; only a change is written.
void Write(QLineEdit& edit, const QString& text)
{
    if (edit.text() != text)
        edit.setText(text);
}

// The dialog of some desktops matches patterns by case: the pattern is offered in lower, upper
// and the filter's own case, "Hex Files (*.Hex *.hex *.HEX)".
QString NameFilter(const FileQuestion& question)
{
    if (question.filterName.empty())
        return {};
    QString filter = ToQString(question.filterName);
    const QString pattern = ToQString(question.pattern);
    const qsizetype close = filter.lastIndexOf(QLatin1Char(')'));
    if (close < 0)
        return filter + QStringLiteral(" (") + pattern + QLatin1Char(')');
    filter.insert(close, QLatin1Char(' ') + pattern.toLower() + QLatin1Char(' ') + pattern.toUpper());
    return filter;
}

} // namespace

CTolvaneLoaderPCView::CTolvaneLoaderPCView(UserNotice& notice, FileChooser& files, QWidget* parent)
    : QWidget(parent)
    , m_notice(notice)
    , m_files(files)
    , m_form(std::make_unique<Ui::LoaderForm>())
    , m_logic(*this)
{
    m_form->setupUi(this);
    m_form->cancelButton->setText(ToQString(formtexts::kCancel));
    PlaceInDialogUnits(*this, kFormUnits);
    m_form->portCombo->RefreshDevices();

    const auto forward = [this](QPushButton* button, void (FormLogic::*handler)()) {
        connect(button, &QPushButton::clicked, this, [this, handler] { (m_logic.*handler)(); });
    };
    forward(m_form->connectTargetButton, &FormLogic::OnConnectTarget);
    forward(m_form->startLoadingButton, &FormLogic::OnStartLoading);
    forward(m_form->browseButton, &FormLogic::OnBrowse);
    forward(m_form->verifyButton, &FormLogic::OnVerify);
    forward(m_form->resetComButton, &FormLogic::OnResetCom);
    forward(m_form->cancelButton, &FormLogic::OnCancel);
    connect(&m_timer, &QTimer::timeout, this, [this] { m_logic.OnTimer(); });
}

CTolvaneLoaderPCView::~CTolvaneLoaderPCView()
{
    m_logic.Shutdown();
}

void CTolvaneLoaderPCView::SetField(FormField field, const std::string& text)
{
    const QString shown = ToQString(text);
    switch (field) {
    case FormField::Connection: Write(*m_form->connectionEdit, shown); break;
    case FormField::Records: Write(*m_form->recordsEdit, shown); break;
    case FormField::Percent: Write(*m_form->percentEdit, shown); break;
    case FormField::HexFile: Write(*m_form->hexFileEdit, shown); break;
    case FormField::Verify: Write(*m_form->statusEdit, shown); break;
    case FormField::Activity: Write(*m_form->activityEdit, shown); break;
    case FormField::Port:
        if (m_form->portCombo->currentText() != shown)
            m_form->portCombo->WritePortText(shown);
        break;
    case FormField::Waiting:
        if (m_form->waitLabel->text() != shown)
            m_form->waitLabel->setText(shown);
        break;
    }
}

std::string CTolvaneLoaderPCView::PortText() const
{
    return m_form->portCombo->currentText().toStdString();
}

void CTolvaneLoaderPCView::SetProgressBar(int percent)
{
    m_form->progressBar->setValue(percent);
}

void CTolvaneLoaderPCView::ShowBox(BoxKind kind, const std::string& text)
{
    m_notice.ShowBox(kind, ToQString(text), this);
}

void CTolvaneLoaderPCView::AskToConfirm(const std::string& text, std::function<void(bool yes)> answer)
{
    m_notice.AskToConfirm(ToQString(text), this, std::move(answer));
}

void CTolvaneLoaderPCView::Beep()
{
    m_notice.Beep();
}

void CTolvaneLoaderPCView::ShowBusy(bool busy)
{
    if (busy)
        m_focusBeforeAction = focusWidget();
    for (QPushButton* button : { m_form->connectTargetButton, m_form->startLoadingButton, m_form->browseButton,
             m_form->verifyButton, m_form->resetComButton }) {
        button->setEnabled(!busy);
    }
    m_form->cancelButton->setVisible(busy);
    m_form->cancelButton->setEnabled(busy);
    if (!busy) {
        QWidget* const focus
            = m_focusBeforeAction != nullptr ? m_focusBeforeAction.data() : m_form->connectTargetButton;
        focus->setFocus();
    }
    emit busyChanged(busy);
}

void CTolvaneLoaderPCView::DisableCancel()
{
    m_form->cancelButton->setEnabled(false);
}

void CTolvaneLoaderPCView::AskForFile(const FileQuestion& question, FileAnswer answer)
{
    m_files.Ask(this, { ToQString(question.title), NameFilter(question) },
        [answer = std::move(answer)](const QString& path) { answer(path.toStdString()); });
}

void CTolvaneLoaderPCView::StartTimer(int periodMs)
{
    m_timer.start(periodMs);
}

void CTolvaneLoaderPCView::StopTimer()
{
    m_timer.stop();
}

void CTolvaneLoaderPCView::RunJob(std::unique_ptr<FormJob> job)
{
    m_jobs.Run(std::move(job));
}

void CTolvaneLoaderPCView::UseWorkingFolder(const std::string& folder)
{
    // The session makes its working files in the current directory. Once the session takes the
    // folder as a setting (Session::SetWorkingFolder), the form hands it over there instead and
    // this change of the whole process's directory goes.
    QDir::setCurrent(QString::fromStdString(folder));
}

void CTolvaneLoaderPCView::CloseWindow()
{
    emit readyToClose();
}
