#pragma once
#include <QDialog>

#include <memory>

namespace Ui {
class AboutBox;
}

// The About box: the icon, the program's name and version, and OK.
class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);
    ~CAboutDlg() override;

private:
    std::unique_ptr<Ui::AboutBox> m_form;
};
