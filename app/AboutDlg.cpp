/*
 * Builds the About dialog from its generated form, places it in dialog units, then fixes that
 * size.
 */
#include "app/AboutDlg.h"

#include "ui/DialogUnits.h"
#include "ui_AboutBox.h"

namespace {

constexpr QSize kAboutUnits { 253, 60 };

} // namespace

CAboutDlg::CAboutDlg(QWidget* parent)
    : QDialog(parent)
    , m_form(std::make_unique<Ui::AboutBox>())
{
    m_form->setupUi(this);
    PlaceInDialogUnits(*this, kAboutUnits);
    setFixedSize(size());
}

CAboutDlg::~CAboutDlg() = default;
