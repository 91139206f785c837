#pragma once
#include "ui/FileChooser.h"

// The toolkit's open-file dialog, window-modal and without a nested event loop.
class QtFileChooser : public FileChooser {
public:
    void Ask(QWidget* owner, const FileDialogQuestion& question, Answer answer) override;
};
