#include "app/MainFrame.h"

#include "form/ShellTexts.h"
#include "ui/QtText.h"
#include "ui/TolvaneLoaderPCView.h"

#include "ui/BenchPanel.h"

#include <QCloseEvent>
#include <QMenuBar>
#include <QVBoxLayout>

CMainFrame::CMainFrame(CTolvaneLoaderPCView* view, QWidget* parent)
    : QMainWindow(parent)
    , m_view(view)
{
    // The form keeps its own size; the bench goes below it and takes what the window has to spare.
    auto* client = new QWidget(this);
    auto* layout = new QVBoxLayout(client);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The form's controls sit at their places in dialog units: it never shrinks.
    m_view->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    layout->addWidget(m_view, 0, Qt::AlignLeft | Qt::AlignTop);
    if (m_view->Bench() != nullptr)
        layout->addWidget(m_view->Bench(), 1);
    setCentralWidget(client);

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
