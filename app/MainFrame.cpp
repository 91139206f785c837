#include "app/MainFrame.h"

#include "form/ShellTexts.h"
#include "ui/QtText.h"
#include "ui/TolvaneLoaderPCView.h"

#include <QCloseEvent>
#include <QMenuBar>

CMainFrame::CMainFrame(CTolvaneLoaderPCView* view, QWidget* parent)
    : QMainWindow(parent)
    , m_view(view)
{
    setCentralWidget(m_view);

    m_about.setText(ToQString(shelltexts::kAboutCommand));
    QMenu* help = menuBar()->addMenu(ToQString(shelltexts::kHelpMenu));
    help->addAction(&m_about);

    // Reached by their keys only, as no menu shows them.
    m_new.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    m_open.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    addAction(&m_new);
    addAction(&m_open);

    connect(m_view, &CTolvaneLoaderPCView::busyChanged, this, [this](bool busy) {
        m_new.setEnabled(!busy);
        m_open.setEnabled(!busy);
    });
    connect(m_view, &CTolvaneLoaderPCView::readyToClose, this, &QWidget::close);
    adjustSize();
}

void CMainFrame::ShowDocumentTitle(const QString& documentTitle)
{
    setWindowTitle(documentTitle + ToQString(shelltexts::kTitleSeparator) + ToQString(shelltexts::kWindowTitle));
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    if (!m_view->RequestClose()) {
        event->ignore();
        return;
    }
    event->accept();
}
