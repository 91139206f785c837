#include "ui/QtUserNotice.h"

#include <QApplication>
#include <QMessageBox>
#include <QWidget>

void QtUserNotice::ShowBox(BoxKind kind, const QString& text, QWidget* owner)
{
    QWidget* const parent = kind == BoxKind::Application && owner != nullptr ? owner->window() : owner;
    const QMessageBox::Icon icon = kind == BoxKind::Application ? QMessageBox::Warning : QMessageBox::NoIcon;
    auto* box = new QMessageBox(icon, QApplication::applicationName(), text, QMessageBox::Ok, parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(parent != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
    box->show();
}

void QtUserNotice::Beep()
{
    QApplication::beep();
}
