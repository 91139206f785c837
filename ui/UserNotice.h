#pragma once
#include "form/FormView.h"

#include <QString>

#include <functional>

class QWidget;

// What the window tells the user outside its fields: message boxes and the beep. Tests put their
// own in its place to read what would have been shown.
class UserNotice {
public:
    virtual ~UserNotice() = default;
    // Shows the box and returns at once; the box stays until the user closes it.
    virtual void ShowBox(BoxKind kind, const QString& text, QWidget* owner) = 0;
    // Asks a question with Yes and No and returns at once; the answer comes later, exactly once.
    virtual void AskToConfirm(const QString& text, QWidget* owner, std::function<void(bool yes)> answer) = 0;
    virtual void Beep() = 0;
};
