#pragma once
#include "ui/UserNotice.h"

// Message boxes on the screen and the system's beep. A box is modal to its window but shown
// without a nested event loop, so the window keeps repainting and the worker keeps reporting.
class QtUserNotice : public UserNotice {
public:
    void ShowBox(BoxKind kind, const QString& text, QWidget* owner) override;
    void AskToConfirm(const QString& text, QWidget* owner, std::function<void(bool yes)> answer) override;
    void Beep() override;
};
