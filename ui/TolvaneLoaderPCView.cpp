/*
 * Wires the Qt form to FormLogic in both directions: buttons, bench signals, the timer and keys
 * call FormLogic's handlers, and FormLogic answers through the private FormView overrides. Those
 * overrides write a control only when its text changes, hand boxes to UserNotice, file questions
 * to FileChooser and jobs to QtJobRunner. ShowBusy disables the action buttons and brings the
 * focus back afterwards.
 */
#include "ui/TolvaneLoaderPCView.h"

#include "form/FormTexts.h"
#include "ui/BenchPanel.h"
#include "ui/DialogUnits.h"
#include "ui/FileChooser.h"
#include "ui/QtText.h"
#include "ui/UserNotice.h"
#include "ui_LoaderForm.h"

#include <QDesktopServices>
#include <QKeyEvent>
#include <QShortcut>
#include <QUrl>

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
    // Without a closing parenthesis the pattern is appended in its own case only: "Hex Files" with
    // "*.Hex" gives "Hex Files (*.Hex)".
    if (close < 0)
        return filter + QStringLiteral(" (") + pattern + QLatin1Char(')');
    // Inserted before the last ')', so "Hex Files (*.Hex)" with pattern "*.Hex" becomes "Hex Files
    // (*.Hex *.hex *.HEX)"; the original case comes from the filter's name.
    filter.insert(close, QLatin1Char(' ') + pattern.toLower() + QLatin1Char(' ') + pattern.toUpper());
    return filter;
}

} // namespace

CTolvaneLoaderPCView::CTolvaneLoaderPCView(UserNotice& notice, FileChooser& files, QWidget* parent)
    : QWidget(parent)
    , m_notice(notice)
    , m_files(files)
    , m_form(std::make_unique<Ui::LoaderForm>())
    , m_bench(new BenchPanel)
    , m_logic(*this)
{
    // setupUi creates every widget that m_form points to, so it must come before any use of them
    // below.
    m_form->setupUi(this);
    m_form->cancelButton->setText(ToQString(formtexts::kCancel));
    PlaceInDialogUnits(*this, kFormUnits);
    // The port list is rebuilt each time the box is about to open, and once now so that it holds
    // choices before the first opening.
    connect(m_form->portCombo, &PortComboBox::listOpening, this, [this] { m_logic.OnPortListOpening(); });
    m_logic.OnPortListOpening();

    // Connects a button's click to a FormLogic member through a pointer to member, one line per
    // button.
    const auto forward = [this](QPushButton* button, void (FormLogic::*handler)()) {
        connect(button, &QPushButton::clicked, this, [this, handler] { (m_logic.*handler)(); });
    };
    forward(m_form->connectTargetButton, &FormLogic::OnConnectTarget);
    forward(m_form->startLoadingButton, &FormLogic::OnStartLoading);
    forward(m_form->browseButton, &FormLogic::OnBrowse);
    forward(m_form->verifyButton, &FormLogic::OnVerify);
    forward(m_form->resetComButton, &FormLogic::OnResetCom);
    forward(m_form->cancelButton, &FormLogic::OnCancel);
    // FormLogic starts and stops this timer through StartTimer and StopTimer; each tick goes to
    // OnTimer.
    connect(&m_timer, &QTimer::timeout, this, [this] { m_logic.OnTimer(); });
    ConnectBench();
    AddKeys();
}

CTolvaneLoaderPCView::~CTolvaneLoaderPCView()
{
    // Shutdown runs before any member is destroyed: m_jobs, declared last, goes first and joins a
    // running worker, which must already have been told to stop.
    m_logic.Shutdown();
    // A bench that no window took is the view's.
    if (m_bench != nullptr && m_bench->parent() == nullptr)
        delete m_bench.data();
}

void CTolvaneLoaderPCView::ConnectBench()
{
    connect(m_bench, &BenchPanel::loadAndVerify, this, [this] { m_logic.OnLoadAndVerify(); });
    connect(m_bench, &BenchPanel::nextBoardToggled, this, [this](bool on) { m_logic.OnNextBoard(on); });
    connect(m_bench, &BenchPanel::replyTimeoutChanged, this, [this](int seconds) { m_logic.OnReplyTimeout(seconds); });
    connect(m_bench, &BenchPanel::resetCounts, this, [this] { m_logic.OnResetCounts(); });
    connect(m_bench, &BenchPanel::logShownToggled, this, [this](bool shown) { m_logic.OnShowLog(shown); });
    connect(m_bench, &BenchPanel::openLogFolder, this, [this] { m_logic.OnOpenLogFolder(); });
}

void CTolvaneLoaderPCView::AddKeys()
{
    // Escape stops a running job; F5 runs Load and Verify; both wherever the focus is in the window.
    auto* cancel = new QShortcut(QKeySequence(Qt::Key_Escape), this, [this] { m_logic.OnCancel(); });
    cancel->setContext(Qt::WindowShortcut);
    auto* loadAndVerify = new QShortcut(QKeySequence(Qt::Key_F5), this, [this] {
        // F5 does nothing while the bench's Load and Verify button is disabled, or once the bench
        // is gone.
        if (m_bench != nullptr && m_bench->LoadAndVerifyButton()->isEnabled())
            m_logic.OnLoadAndVerify();
    });
    loadAndVerify->setContext(Qt::WindowShortcut);
    // The bench is no child of the view, so its buttons get the filter separately; buttons added
    // later get none.
    for (QPushButton* button : findChildren<QPushButton*>())
        button->installEventFilter(this);
    for (QPushButton* button : m_bench->findChildren<QPushButton*>())
        button->installEventFilter(this);
}

bool CTolvaneLoaderPCView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        auto* button = qobject_cast<QPushButton*>(watched);
        if (button != nullptr && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
            if (button->isEnabled())
                button->click();
            // Consumed even on a disabled button, so the key reaches no other handler.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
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
        // Only a change is written to the port box, as with the line edits.
        if (m_form->portCombo->currentText() != shown)
            m_form->portCombo->WritePortText(shown);
        break;
    case FormField::Waiting:
        // The label's tooltip carries the same text, while the bench is told on every call,
        // changed or not.
        if (m_form->waitLabel->text() != shown) {
            m_form->waitLabel->setText(shown);
            m_form->waitLabel->setToolTip(shown);
        }
        m_bench->ShowWaiting(shown);
        break;
    case FormField::BoardCounts: m_bench->ShowCounts(shown); break;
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
    // Remembered before the buttons are disabled, since one of them may hold the focus.
    if (busy)
        m_focusBeforeAction = focusWidget();
    // Cancel is left out: it alone is shown and enabled while busy, and hidden otherwise.
    for (QPushButton* button : { m_form->connectTargetButton, m_form->startLoadingButton, m_form->browseButton,
             m_form->verifyButton, m_form->resetComButton }) {
        button->setEnabled(!busy);
    }
    m_bench->SetBusy(busy);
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
    // Cancel stays visible but disabled until ShowBusy(false) hides it.
    m_form->cancelButton->setEnabled(false);
}

void CTolvaneLoaderPCView::AskForFile(const FileQuestion& question, FileAnswer answer)
{
    // The chosen path reaches the answer as a UTF-8 std::string.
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

void CTolvaneLoaderPCView::CloseWindow()
{
    // Only signals; whatever holds the view does the closing.
    emit readyToClose();
}

void CTolvaneLoaderPCView::ShowVerdict(Verdict verdict, const std::string& text)
{
    m_bench->ShowVerdict(verdict, ToQString(text));
}

void CTolvaneLoaderPCView::SetPortChoices(const std::vector<PortChoice>& choices)
{
    m_form->portCombo->SetChoices(choices);
}

void CTolvaneLoaderPCView::ShowNextBoard(bool on)
{
    m_bench->ShowNextBoard(on);
}

void CTolvaneLoaderPCView::ShowReplyTimeout(int seconds)
{
    m_bench->ShowReplyTimeout(seconds);
}

void CTolvaneLoaderPCView::AppendLogLine(const std::string& line)
{
    m_bench->AppendLogLine(ToQString(line));
}

void CTolvaneLoaderPCView::ShowLogPane(bool shown)
{
    m_bench->ShowLogPane(shown);
}

void CTolvaneLoaderPCView::OpenFolder(const std::string& folder)
{
    // The folder is read as UTF-8 and opened as a local-file URL by the desktop's handler.
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(folder)));
}
