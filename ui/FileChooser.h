#pragma once
#include <QString>

#include <functional>

class QWidget;

// One question to the open-file dialog. An empty filter offers all files.
struct FileDialogQuestion {
    QString title;
    QString filter;
};

// The open-file dialog. Tests put their own in its place to answer without a dialog.
class FileChooser {
public:
    // Called once with the chosen path, or with an empty path when the user cancelled.
    using Answer = std::function<void(const QString& path)>;

    virtual ~FileChooser() = default;
    // Asks and returns at once; the answer comes later on the window's thread.
    virtual void Ask(QWidget* owner, const FileDialogQuestion& question, Answer answer) = 0;
};
