/*
 * Opens the dialog window-modally and returns at once; the dialog deletes itself once closed.
 */
#include "ui/QtFileChooser.h"

#include <QFileDialog>

void QtFileChooser::Ask(QWidget* owner, const FileDialogQuestion& question, Answer answer)
{
    auto* dialog = new QFileDialog(owner, question.title);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    if (!question.filter.isEmpty())
        dialog->setNameFilter(question.filter);
    // With the dialog as context, the answer runs once before the dialog goes: the first chosen
    // file if accepted, otherwise an empty path.
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, answer = std::move(answer)](int result) {
        const QStringList chosen = dialog->selectedFiles();
        answer(result == QDialog::Accepted && !chosen.isEmpty() ? chosen.front() : QString());
    });
    dialog->open();
}
