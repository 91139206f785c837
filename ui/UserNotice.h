#pragma once
#include <QString>

class QWidget;

// The two kinds of message box the window shows, both with the application's name as caption and
// an OK button only: the application's box, owned by the main window, with the exclamation icon,
// and the form's own box, owned by the form, with no icon.
enum class BoxKind { Application, View };

// What the window tells the user outside its fields: message boxes and the beep. Tests put their
// own in its place to read what would have been shown.
class UserNotice {
public:
    virtual ~UserNotice() = default;
    // Shows the box and returns at once; the box stays until the user closes it.
    virtual void ShowBox(BoxKind kind, const QString& text, QWidget* owner) = 0;
    virtual void Beep() = 0;
};
