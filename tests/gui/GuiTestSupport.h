#pragma once
// What the window's tests put in place of the screen: a recorder of message boxes and beeps, a
// file dialog that answers from a script, and bounded waits that fail instead of hanging.

#include "engine/Texts.h"
#include "ui/FileChooser.h"
#include "ui/QtText.h"
#include "ui/TolvaneLoaderPCView.h"
#include "ui/UserNotice.h"

#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QTest>

#include <vector>

// One thing the window would have shown or sounded.
struct Shown {
    enum class What { ApplicationBox, ViewBox, Beep };
    What what;
    QString text;

    bool operator==(const Shown&) const = default;
};

inline Shown AppBox(std::string_view text)
{
    return { Shown::What::ApplicationBox, ToQString(text) };
}
inline Shown ViewBox(std::string_view text)
{
    return { Shown::What::ViewBox, ToQString(text) };
}
inline Shown Beeped()
{
    return { Shown::What::Beep, QString() };
}

inline char* toString(const Shown& shown)
{
    const char* what = shown.what == Shown::What::ApplicationBox ? "application box"
        : shown.what == Shown::What::ViewBox                     ? "view box"
                                                                 : "beep";
    return QTest::toString(QStringLiteral("%1 \"%2\"").arg(QLatin1String(what), shown.text));
}

class RecordingNotice : public UserNotice {
public:
    void ShowBox(BoxKind kind, const QString& text, QWidget* /*owner*/) override
    {
        shown.push_back({ kind == BoxKind::Application ? Shown::What::ApplicationBox : Shown::What::ViewBox, text });
    }
    void Beep() override { shown.push_back(Beeped()); }
    void AskToConfirm(const QString& text, QWidget* /*owner*/, std::function<void(bool)> answer) override
    {
        questions.push_back(text);
        pendingAnswer = std::move(answer);
    }

    // What was shown since the last call.
    std::vector<Shown> Take()
    {
        std::vector<Shown> taken;
        taken.swap(shown);
        return taken;
    }

    std::vector<Shown> shown;
    QStringList questions;
    std::function<void(bool)> pendingAnswer;
};

class ScriptedFiles : public FileChooser {
public:
    void Ask(QWidget* /*owner*/, const FileDialogQuestion& question, Answer answer) override
    {
        asked.push_back(question);
        answer(nextAnswer);
    }

    QString nextAnswer; // empty: the user cancels
    std::vector<FileDialogQuestion> asked;
};

// Bounds for waits on the worker and the simulated target; only reached when a test fails.
inline constexpr int kActionBoundMs = 30000;

template <typename T> T* Control(QWidget& form, const char* name)
{
    T* control = form.findChild<T*>(QLatin1String(name));
    if (control == nullptr)
        qFatal("no control %s", name);
    return control;
}

inline QString FieldText(QWidget& form, const char* name)
{
    return Control<QLineEdit>(form, name)->text();
}

inline void Click(QWidget& form, const char* button)
{
    QPushButton* control = Control<QPushButton>(form, button);
    QVERIFY2(control->isEnabled(), button);
    control->click();
}

// Waits until the running action has ended.
#define WAIT_IDLE(view) QTRY_VERIFY_WITH_TIMEOUT(!(view).Busy(), kActionBoundMs)

#include "app/TolvaneLoaderPCApp.h"
#include "support/PtyPair.h"

#include <fstream>
#include <string>

// The whole program with the test's notice and file dialog in place of the screen's. It starts
// on a line of its own instead of COM1, so that no port of the machine is touched.
struct Program {
    PtyPair startLine;
    RecordingNotice notice;
    ScriptedFiles files;
    CTolvaneLoaderPCApp app { notice, files };

    bool Start(const QStringList& arguments = {})
    {
        if (!startLine.Ok())
            return false;
        app.SetStartPort(QString::fromStdString(startLine.SlavePath()));
        return app.InitInstance(QStringList { QStringLiteral("dk4xx-loader") } + arguments);
    }
    CTolvaneLoaderPCView& View() { return *app.View(); }
};

inline std::string WriteTextFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return path;
}

// What a click on the button brought, once its action has ended. A disabled button or an action
// that never ends shows up as a text the test's expectation cannot match.
inline std::vector<Shown> AnswerTo(CTolvaneLoaderPCView& view, RecordingNotice& notice, const char* button)
{
    QPushButton* control = Control<QPushButton>(view, button);
    if (!control->isEnabled())
        return { { Shown::What::Beep, QStringLiteral("disabled: ") + QLatin1String(button) } };
    control->click();
    if (!QTest::qWaitFor([&view] { return !view.Busy(); }, kActionBoundMs))
        return { { Shown::What::Beep, QStringLiteral("never ended: ") + QLatin1String(button) } };
    return notice.Take();
}

inline std::vector<Shown> Nothing()
{
    return {};
}
inline std::vector<Shown> Only(const Shown& shown)
{
    return { shown };
}
