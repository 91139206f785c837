#pragma once
// dk4xx-loader.exe driven from another process as a user's hands would drive it, with standard
// window messages only: the windows found by their process, class and caption, texts read with
// WM_GETTEXT and CB_GETLBTEXT, buttons pressed with BM_CLICK, a port typed with WM_SETTEXT, the
// file dialog's name field filled in and its Open button pressed, a message box read and its
// button pressed. Every wait is bounded and fails with what it waited for.

#include "serial/Win32Text.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace window {

// Bounds for waits on the window; only reached when a test fails. The first window of a Wine
// session starts the desktop process too.
inline constexpr std::chrono::milliseconds kWindowBound { 20000 };
inline constexpr std::chrono::milliseconds kPollInterval { 20 };
// How long a message may take the window to answer.
inline constexpr UINT kAnswerBoundMs = 5000;

inline std::wstring Wide(const std::string& text)
{
    return WideFromUtf8(text);
}

inline std::string Narrow(const std::wstring& text)
{
    return Utf8FromWide(text);
}

// Polls until done() holds; false once the bound has passed.
inline bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds bound = kWindowBound)
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        ::Sleep(static_cast<DWORD>(kPollInterval.count()));
    }
    return true;
}

// A window's text, asked of the window itself (WM_GETTEXT crosses processes).
inline std::string Text(HWND window)
{
    DWORD_PTR length = 0;
    if (!::SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, kAnswerBoundMs, &length))
        return "<no answer>";
    std::wstring text(length + 1, L'\0');
    DWORD_PTR copied = 0;
    ::SendMessageTimeoutW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()), SMTO_ABORTIFHUNG,
        kAnswerBoundMs, &copied);
    text.resize(copied);
    return Narrow(text);
}

inline std::string ClassOf(HWND window)
{
    wchar_t name[64] {};
    ::GetClassNameW(window, name, static_cast<int>(std::size(name)));
    return Narrow(name);
}

inline LRESULT Send(HWND window, UINT message, WPARAM wParam = 0, LPARAM lParam = 0)
{
    DWORD_PTR result = 0;
    if (!::SendMessageTimeoutW(window, message, wParam, lParam, SMTO_ABORTIFHUNG, kAnswerBoundMs, &result))
        ADD_FAILURE() << "the window " << Text(window) << " did not answer message " << message;
    return static_cast<LRESULT>(result);
}

inline void Click(HWND button)
{
    ASSERT_NE(button, nullptr);
    Send(button, BM_CLICK);
}

inline void SetText(HWND window, const std::string& text)
{
    const std::wstring wide = Wide(text);
    Send(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(wide.c_str()));
}

// The top-level windows a process has shown.
inline std::vector<HWND> TopLevelWindows(DWORD process)
{
    struct Search {
        DWORD process;
        std::vector<HWND> found;
    } search { process, {} };
    ::EnumWindows(
        [](HWND window, LPARAM context) -> BOOL {
            auto& search = *reinterpret_cast<Search*>(context);
            DWORD owner = 0;
            ::GetWindowThreadProcessId(window, &owner);
            if (owner == search.process && ::IsWindowVisible(window))
                search.found.push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The first window of the class among a window's descendants.
inline HWND FindDescendant(HWND parent, const std::string& className)
{
    struct Search {
        std::string className;
        HWND found = nullptr;
    } search { className, nullptr };
    ::EnumChildWindows(
        parent,
        [](HWND child, LPARAM context) -> BOOL {
            auto& search = *reinterpret_cast<Search*>(context);
            if (::lstrcmpiA(ClassOf(child).c_str(), search.className.c_str()) != 0)
                return TRUE;
            search.found = child;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// A message box as the user sees it.
struct Box {
    HWND window = nullptr;
    std::string caption;
    std::string text;
    bool icon = false;
    HWND owner = nullptr;
};

inline Box ReadBox(HWND window)
{
    Box box { window, Text(window), {}, false, ::GetWindow(window, GW_OWNER) };
    for (HWND child = ::GetWindow(window, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT)) {
        if (ClassOf(child) != "Static" || !::IsWindowVisible(child))
            continue;
        const auto style = static_cast<DWORD>(::GetWindowLongPtrW(child, GWL_STYLE));
        if ((style & SS_TYPEMASK) == SS_ICON)
            box.icon = box.icon || Send(child, STM_GETICON) != 0;
        else if (box.text.empty())
            box.text = Text(child);
    }
    return box;
}

// The loader, started from the folder of this program, and ended with the test.
class LoaderProcess {
public:
    LoaderProcess() = default;
    ~LoaderProcess() { End(); }
    LoaderProcess(const LoaderProcess&) = delete;
    LoaderProcess& operator=(const LoaderProcess&) = delete;

    static std::wstring ProgramPath()
    {
        wchar_t self[MAX_PATH] {};
        ::GetModuleFileNameW(nullptr, self, MAX_PATH);
        std::wstring path = self;
        return path.substr(0, path.find_last_of(L"\\/") + 1) + L"dk4xx-loader.exe";
    }

    // Starts the loader and waits for its main window.
    bool Start(const std::vector<std::string>& arguments = {})
    {
        if (!Launch(arguments))
            return false;
        if (!WaitUntil([this] { return Frame() != nullptr; })) {
            ADD_FAILURE() << "the loader's main window did not appear; open: " << OpenDialogs();
            return false;
        }
        return true;
    }

    // Starts the loader.
    bool Launch(const std::vector<std::string>& arguments)
    {
        std::wstring command = L"\"" + ProgramPath() + L"\"";
        for (const std::string& argument : arguments)
            command += L" \"" + Wide(argument) + L"\"";
        STARTUPINFOW startup {};
        startup.cb = sizeof startup;
        if (!::CreateProcessW(
                nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &m_info)) {
            ADD_FAILURE() << "cannot start " << Narrow(ProgramPath()) << ": error " << ::GetLastError();
            return false;
        }
        return true;
    }

    DWORD Id() const { return m_info.dwProcessId; }
    HANDLE Handle() const { return m_info.hProcess; }

    // The main window: the one whose caption ends in the window title.
    HWND Frame() const
    {
        for (HWND window : TopLevelWindows(Id())) {
            const std::string caption = Text(window);
            const std::string suffix = " - Tolvane DK4xx PC Loader";
            if (caption.size() >= suffix.size()
                && caption.compare(caption.size() - suffix.size(), suffix.size(), suffix) == 0)
                return window;
        }
        return nullptr;
    }
    // The form: the frame's child dialog.
    HWND Form() const { return ::FindWindowExW(Frame(), nullptr, L"#32770", nullptr); }
    HWND Control(int id) const { return ::GetDlgItem(Form(), id); }
    std::string Field(int id) const { return Text(Control(id)); }

    // A dialog of the loader's with this caption.
    HWND WaitForDialog(const std::string& caption) const
    {
        HWND found = nullptr;
        WaitUntil([&] {
            for (HWND window : TopLevelWindows(Id())) {
                if (ClassOf(window) == "#32770" && Text(window) == caption)
                    found = window;
            }
            return found != nullptr;
        });
        if (found == nullptr)
            ADD_FAILURE() << "no dialog \"" << caption << "\" appeared; open: " << OpenDialogs();
        return found;
    }

    // The next message box (a dialog that is neither a named dialog of the test nor the form).
    std::optional<Box> WaitForBox() const
    {
        HWND found = nullptr;
        WaitUntil([&] {
            for (HWND window : TopLevelWindows(Id())) {
                if (ClassOf(window) == "#32770")
                    found = window;
            }
            return found != nullptr;
        });
        if (found == nullptr) {
            ADD_FAILURE() << "no message box appeared";
            return std::nullopt;
        }
        return ReadBox(found);
    }

    // Presses the box's button and waits for it to go.
    static void Dismiss(const Box& box)
    {
        HWND button = ::FindWindowExW(box.window, nullptr, L"Button", nullptr);
        Click(button);
        if (!WaitUntil([&box] { return !::IsWindow(box.window) || !::IsWindowVisible(box.window); }))
            ADD_FAILURE() << "the box \"" << box.text << "\" did not close";
    }

    // What the next box says, after pressing its button: "application: text" or "view: text"
    // (the application's box warns with an icon, the form's own has none), and the caption.
    std::string AnswerBox() const
    {
        const std::optional<Box> box = WaitForBox();
        if (!box)
            return "<no box>";
        Dismiss(*box);
        return box->caption + " | " + (box->icon ? "application: " : "view: ") + box->text;
    }

    // Types a path into the open-file dialog and presses Open.
    static void ChooseFile(HWND dialog, const std::string& path)
    {
        // The name field: the edit within the dialog's name combo box (cmb13), or edt1.
        HWND field = nullptr;
        if (HWND combo = ::GetDlgItem(dialog, 0x047C); combo != nullptr)
            field = FindDescendant(combo, "Edit");
        if (field == nullptr)
            field = ::GetDlgItem(dialog, 0x0480);
        ASSERT_NE(field, nullptr) << "the file dialog has no name field";
        SetText(field, path);
        Click(::GetDlgItem(dialog, IDOK));
        if (!WaitUntil([dialog] { return !::IsWindow(dialog); }))
            ADD_FAILURE() << "the file dialog did not close after Open with " << path;
    }

    // Waits for the loader to end; its exit status, or nothing when it did not end in time.
    std::optional<DWORD> WaitForExit(std::chrono::milliseconds bound = kWindowBound)
    {
        if (m_info.hProcess == nullptr
            || ::WaitForSingleObject(m_info.hProcess, static_cast<DWORD>(bound.count())) != WAIT_OBJECT_0)
            return std::nullopt;
        DWORD status = 0;
        ::GetExitCodeProcess(m_info.hProcess, &status);
        return status;
    }

    // Ends a loader that a failed test left running.
    void End()
    {
        if (m_info.hProcess == nullptr)
            return;
        if (::WaitForSingleObject(m_info.hProcess, 0) != WAIT_OBJECT_0)
            ::TerminateProcess(m_info.hProcess, 3);
        ::WaitForSingleObject(m_info.hProcess, INFINITE);
        ::CloseHandle(m_info.hThread);
        ::CloseHandle(m_info.hProcess);
        m_info = {};
    }

    std::string OpenDialogs() const
    {
        std::string names;
        for (HWND window : TopLevelWindows(Id())) {
            if (ClassOf(window) == "#32770")
                names += "\"" + Text(window) + "\": " + ReadBox(window).text + "; ";
        }
        return names.empty() ? "none" : names;
    }

private:
    PROCESS_INFORMATION m_info {};
};

} // namespace window
