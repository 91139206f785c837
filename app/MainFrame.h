#pragma once
#include <QAction>
#include <QMainWindow>

class CTolvaneLoaderPCView;

// The main window: the loader form, with the bench below it, as its client area, a menu bar with
// only the Help menu, and the New and Open keys. No toolbar, no status bar.
class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    // Takes the view as its client area.
    explicit CMainFrame(CTolvaneLoaderPCView* view, QWidget* parent = nullptr);

    // "<document title> - Tolvane DK4xx PC Loader".
    void ShowDocumentTitle(const QString& documentTitle);

    QAction& NewAction() { return m_new; }
    QAction& OpenAction() { return m_open; }
    QAction& AboutAction() { return m_about; }

protected:
    // A running action is stopped first; the window closes once it has ended.
    void closeEvent(QCloseEvent* event) override;

private:
    CTolvaneLoaderPCView* m_view;
    QAction m_new;
    QAction m_open;
    QAction m_about;
};
