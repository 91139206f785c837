#pragma once
#include "form/FormView.h"

#include <QWidget>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;

// The bench below the loader form: Load and Verify and its switch for the next board, the reply
// time limit, the large verdict, the counters of the session's boards, and the board log's pane.
// It only shows and forwards; the form's logic decides (through the view).
class BenchPanel : public QWidget {
    Q_OBJECT
public:
    explicit BenchPanel(QWidget* parent = nullptr);

    void ShowVerdict(Verdict verdict, const QString& text);
    void ShowCounts(const QString& text);
    // What the loader waits for, in full.
    void ShowWaiting(const QString& text);
    void ShowNextBoard(bool on);
    void ShowReplyTimeout(int seconds);
    void AppendLogLine(const QString& line);
    void ShowLogPane(bool shown);
    void SetBusy(bool busy);

    QPushButton* LoadAndVerifyButton() const { return m_loadAndVerify; }

signals:
    void loadAndVerify();
    void nextBoardToggled(bool on);
    void replyTimeoutChanged(int seconds);
    void resetCounts();
    void logShownToggled(bool shown);
    void openLogFolder();

private:
    QPushButton* m_loadAndVerify;
    QCheckBox* m_nextBoard;
    QSpinBox* m_replyTimeout;
    QLabel* m_verdict;
    QLabel* m_waiting;
    QLabel* m_counts;
    QPushButton* m_resetCounts;
    QPushButton* m_showLog;
    QPushButton* m_openLogFolder;
    QPlainTextEdit* m_logPane;
};
