/*
 * Shows message boxes and yes-or-no questions without blocking the caller. Each box deletes itself
 * when closed, and a question's answer arrives through the callback once the box finishes.
 */
#include "ui/QtUserNotice.h"

#include <QApplication>
#include <QMessageBox>
#include <QWidget>

void QtUserNotice::ShowBox(BoxKind kind, const QString& text, QWidget* owner)
{
    // An Application box goes over the owner's top-level window; any other kind is parented to the
    // owner itself, which may be null.
    QWidget* const parent = kind == BoxKind::Application && owner != nullptr ? owner->window() : owner;
    const QMessageBox::Icon icon = kind == BoxKind::Application ? QMessageBox::Warning : QMessageBox::NoIcon;
    auto* box = new QMessageBox(icon, QApplication::applicationName(), text, QMessageBox::Ok, parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(parent != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
    box->show();
}

void QtUserNotice::AskToConfirm(const QString& text, QWidget* owner, std::function<void(bool yes)> answer)
{
    QWidget* const parent = owner != nullptr ? owner->window() : nullptr;
    auto* box = new QMessageBox(QMessageBox::Question, QApplication::applicationName(), text,
        QMessageBox::Yes | QMessageBox::No, parent);
    box->setDefaultButton(QMessageBox::No);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(parent != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
    // Finished fires however the box closes, and only the Yes button gives true, so Escape or the
    // title bar's close answers No.
    QObject::connect(box, &QMessageBox::finished, box,
        [box, answer = std::move(answer)](int) { answer(box->clickedButton() == box->button(QMessageBox::Yes)); });
    box->show();
}

void QtUserNotice::Beep()
{
    QApplication::beep();
}
