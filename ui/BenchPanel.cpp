/*
 * Builds the bench's widgets, lays them out in two rows around the verdict, counters and log pane,
 * and re-emits each widget's user action as one of the panel's own signals. The Show and Set
 * methods are how the owner writes state back. Those that touch a control wired to a signal block
 * that control's signals first, so an update from the owner never comes back to it as if the user
 * had acted.
 */
#include "ui/BenchPanel.h"

#include "form/FormTexts.h"
#include "ui/QtText.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// Upper bound of the reply time limit, in seconds; the spin box's lower bound is 1, and values
// written through ShowReplyTimeout are clamped into that range by the spin box.
constexpr int kMostReplySeconds = 86400;
constexpr int kLogPaneLines = 1000; // the pane keeps the latest; the file keeps them all
constexpr int kVerdictScale = 2; // the verdict's font against the window's

// Auto-default is off so the button never becomes the default button that Enter presses when it
// takes focus; the object name lets it be found by name.
QPushButton* Button(std::string_view text, const char* name, QWidget* parent)
{
    auto* button = new QPushButton(ToQString(text), parent);
    button->setObjectName(QLatin1String(name));
    button->setAutoDefault(false);
    return button;
}

} // namespace

BenchPanel::BenchPanel(QWidget* parent)
    : QWidget(parent)
    , m_loadAndVerify(Button(formtexts::kLoadAndVerify, "loadAndVerifyButton", this))
    , m_nextBoard(new QCheckBox(ToQString(formtexts::kNextBoard), this))
    , m_replyTimeout(new QSpinBox(this))
    , m_verdict(new QLabel(this))
    , m_waiting(new QLabel(this))
    , m_counts(new QLabel(this))
    , m_resetCounts(Button(formtexts::kResetCounts, "resetCountsButton", this))
    , m_showLog(Button(formtexts::kShowLog, "showLogButton", this))
    , m_openLogFolder(Button(formtexts::kOpenLogFolder, "openLogFolderButton", this))
    , m_logPane(new QPlainTextEdit(this))
{
    setObjectName(QStringLiteral("benchPanel"));
    m_loadAndVerify->setToolTip(QStringLiteral("F5"));
    m_nextBoard->setObjectName(QStringLiteral("nextBoardCheck"));
    m_replyTimeout->setObjectName(QStringLiteral("replyTimeoutSpin"));
    m_replyTimeout->setRange(1, kMostReplySeconds);
    m_replyTimeout->setSuffix(QStringLiteral(" s"));
    m_verdict->setObjectName(QStringLiteral("verdictLabel"));
    m_verdict->setAlignment(Qt::AlignCenter);
    m_verdict->setTextFormat(Qt::PlainText);
    QFont large = m_verdict->font();
    large.setPointSizeF(large.pointSizeF() * kVerdictScale);
    large.setBold(true);
    m_verdict->setFont(large);
    // A long reason is cut at the window's edge rather than widening it; its whole text is in the
    // log pane and the tooltip.
    m_verdict->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // Two lines of the enlarged font, so a verdict with a line break fits and the row keeps its
    // height as texts come and go.
    m_verdict->setFixedHeight(QFontMetrics(large).height() * 2);
    m_waiting->setObjectName(QStringLiteral("benchWaitingLabel"));
    m_waiting->setTextFormat(Qt::PlainText);
    m_waiting->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_counts->setObjectName(QStringLiteral("countsLabel"));
    m_counts->setTextFormat(Qt::PlainText);
    m_showLog->setCheckable(true);
    m_logPane->setObjectName(QStringLiteral("logPane"));
    m_logPane->setReadOnly(true);
    // Once the pane holds this many blocks, each new line drops the oldest one from the top.
    m_logPane->setMaximumBlockCount(kLogPaneLines);
    m_logPane->setLineWrapMode(QPlainTextEdit::NoWrap);
    // At least five lines tall whenever it is shown.
    m_logPane->setMinimumHeight(m_logPane->fontMetrics().lineSpacing() * 5);

    auto* run = new QHBoxLayout;
    run->addWidget(m_loadAndVerify);
    run->addWidget(m_nextBoard);
    run->addStretch();
    run->addWidget(new QLabel(ToQString(formtexts::kReplyTimeLimit), this));
    run->addWidget(m_replyTimeout);
    auto* counts = new QHBoxLayout;
    counts->addWidget(m_counts);
    counts->addWidget(m_resetCounts);
    counts->addStretch();
    counts->addWidget(m_showLog);
    counts->addWidget(m_openLogFolder);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(run);
    layout->addWidget(m_verdict);
    layout->addWidget(m_waiting);
    layout->addLayout(counts);
    layout->addWidget(m_logPane);

    // The panel's signals carry only what the widgets report; nothing here changes a widget in
    // answer to them, so the owner decides every change.
    connect(m_loadAndVerify, &QPushButton::clicked, this, &BenchPanel::loadAndVerify);
    connect(m_nextBoard, &QCheckBox::toggled, this, &BenchPanel::nextBoardToggled);
    connect(m_replyTimeout, &QSpinBox::valueChanged, this, &BenchPanel::replyTimeoutChanged);
    connect(m_resetCounts, &QPushButton::clicked, this, &BenchPanel::resetCounts);
    connect(m_showLog, &QPushButton::toggled, this, &BenchPanel::logShownToggled);
    connect(m_openLogFolder, &QPushButton::clicked, this, &BenchPanel::openLogFolder);
    // Starts with no verdict: empty text and no style sheet.
    ShowVerdict(Verdict::None, {});
}

// Passed and Failed get white text on green or red; any other verdict clears the style sheet,
// which returns the label to the window's normal look. The verdict's integer value is also kept as
// the dynamic property "verdict" for anything that reads it by name.
void BenchPanel::ShowVerdict(Verdict verdict, const QString& text)
{
    m_verdict->setText(text);
    m_verdict->setToolTip(text);
    QString style;
    if (verdict == Verdict::Passed)
        style = QStringLiteral("QLabel { background-color: #1e8e3e; color: white; }");
    else if (verdict == Verdict::Failed)
        style = QStringLiteral("QLabel { background-color: #c5221f; color: white; }");
    m_verdict->setStyleSheet(style);
    m_verdict->setProperty("verdict", static_cast<int>(verdict));
}

void BenchPanel::ShowCounts(const QString& text)
{
    m_counts->setText(text);
}

void BenchPanel::ShowWaiting(const QString& text)
{
    m_waiting->setText(text);
}

void BenchPanel::ShowNextBoard(bool on)
{
    // Without the blocker, checking the box for the owner would emit nextBoardToggled straight
    // back to it.
    const QSignalBlocker quiet(m_nextBoard);
    m_nextBoard->setChecked(on);
}

void BenchPanel::ShowReplyTimeout(int seconds)
{
    // setValue clamps into 1 to kMostReplySeconds, so 0 shows as 1, and no signal goes out either
    // way.
    const QSignalBlocker quiet(m_replyTimeout);
    m_replyTimeout->setValue(seconds);
}

void BenchPanel::AppendLogLine(const QString& line)
{
    m_logPane->appendPlainText(line);
}

// A click on the button only reaches logShownToggled; the pane shows or hides only here, so the
// owner must call this after that signal.
void BenchPanel::ShowLogPane(bool shown)
{
    const QSignalBlocker quiet(m_showLog);
    m_showLog->setChecked(shown);
    m_logPane->setVisible(shown);
}

void BenchPanel::SetBusy(bool busy)
{
    // Only Load and Verify is disabled while busy; every other control stays usable.
    m_loadAndVerify->setEnabled(!busy);
}
