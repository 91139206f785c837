/*
 * Runs the main window: it registers the window class with the menu, icon and accelerators of
 * IDR_MAINFRAME, creates the window with a pointer to this object, and routes its messages to
 * OnMessage. SetView gives the frame the form view. From then on the frame sizes itself so that
 * its client area holds the form with the bench below it, and it refits its height whenever the
 * view reports a layout change. Commands go to FrameCommands first, and edit commands then go to a
 * focused edit field. A close waits for any modal loop to end and then for the view's consent.
 */
#include "win/MainFrame.h"

#include "form/ShellTexts.h"
#include "resource.h"
#include "win/TolvaneLoaderPCView.h"
#include "win/WinText.h"

#include <algorithm>
#include <array>

namespace {

constexpr const wchar_t* kFrameClass = L"TolvaneLoaderPCFrame";
// The document string's first field: the window title.
constexpr std::size_t kWindowTitleField = 0;

// The edit commands the accelerators reach go to the field that has the focus, as its own keys
// would: the loader has no handler of its own for them.
struct EditCommand {
    int command;
    UINT message;
};
constexpr std::array kEditCommands {
    EditCommand { ID_EDIT_UNDO, WM_UNDO },
    EditCommand { ID_EDIT_CUT, WM_CUT },
    EditCommand { ID_EDIT_COPY, WM_COPY },
    EditCommand { ID_EDIT_PASTE, WM_PASTE },
};

// Compares the class name without regard to case, so only a window of the standard edit class
// takes the forwarded edit messages.
bool IsEditField(HWND window)
{
    wchar_t name[16] {};
    return window != nullptr && ::GetClassNameW(window, name, static_cast<int>(std::size(name))) > 0
        && ::lstrcmpiW(name, L"Edit") == 0;
}

} // namespace

CMainFrame::CMainFrame(HINSTANCE instance, FrameCommands& commands, ModalTracker& modal)
    : m_instance(instance)
    , m_commands(commands)
    , m_modal(modal)
{
}

CMainFrame::~CMainFrame()
{
    if (m_window != nullptr)
        ::DestroyWindow(m_window);
}

bool CMainFrame::Create()
{
    WNDCLASSEXW frameClass {};
    frameClass.cbSize = sizeof frameClass;
    frameClass.lpfnWndProc = WindowProc;
    frameClass.hInstance = m_instance;
    frameClass.hIcon = ::LoadIconW(m_instance, MAKEINTRESOURCEW(IDR_MAINFRAME));
    frameClass.hIconSm = static_cast<HICON>(::LoadImageW(m_instance, MAKEINTRESOURCEW(IDR_MAINFRAME), IMAGE_ICON,
        ::GetSystemMetrics(SM_CXSMICON), ::GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
    frameClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    frameClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    frameClass.lpszMenuName = MAKEINTRESOURCEW(IDR_MAINFRAME);
    frameClass.lpszClassName = kFrameClass;
    // A class left registered by an earlier call in the same process is reused rather than treated
    // as a failure.
    if (::RegisterClassExW(&frameClass) == 0 && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return false;
    m_accelerators = ::LoadAcceleratorsW(m_instance, MAKEINTRESOURCEW(IDR_MAINFRAME));
    // Passing this as the creation parameter lets WindowProc bind the object on WM_NCCREATE,
    // before the later creation messages arrive.
    m_window = ::CreateWindowExW(0, kFrameClass, L"", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, CW_USEDEFAULT,
        CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, m_instance, this);
    m_modal.SetCloseTarget(m_window);
    return m_window != nullptr;
}

void CMainFrame::SetView(CTolvaneLoaderPCView& view)
{
    m_view = &view;
    // The view calls this back when the bench's needed height changes, for example when the log
    // pane is shown or hidden.
    view.SetLayoutChanged([this] { FitHeight(); });
    // The width and height are set to the fit first, and FitHeight then keeps this width as its
    // lower bound.
    const SIZE size = FittedSize();
    ::SetWindowPos(m_window, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    FitHeight();
}

void CMainFrame::FitHeight()
{
    if (m_view == nullptr)
        return;
    RECT frame {};
    ::GetWindowRect(m_window, &frame);
    const SIZE size = FittedSize();
    // A window the user made wider keeps its width, but it is never narrower than the fitted
    // width.
    const int width = std::max(static_cast<int>(frame.right - frame.left), static_cast<int>(size.cx));
    ::SetWindowPos(m_window, nullptr, 0, 0, width, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // A menu bar too narrow for its items takes more rows than the size above counted.
    RECT client {};
    ::GetClientRect(m_window, &client);
    const int needed = NeededClientHeight();
    // If a wrapped menu left the client area 20 pixels short of the needed height, the window
    // grows by exactly those 20 pixels.
    if (client.bottom < needed) {
        ::SetWindowPos(m_window, nullptr, 0, 0, width, size.cy + needed - client.bottom,
            SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    PlaceBench();
}

int CMainFrame::NeededClientHeight() const
{
    return m_view != nullptr ? m_view->Size().cy + m_view->BenchHeight() : 0;
}

void CMainFrame::PlaceBench()
{
    if (m_view == nullptr || m_view->Bench() == nullptr)
        return;
    RECT client {};
    ::GetClientRect(m_window, &client);
    const SIZE form = m_view->Size();
    // The bench starts at the form's bottom and fills the rest of the client area. It takes at
    // least the form's width and the needed height, so that it keeps its full size when the client
    // area comes out smaller.
    const LONG width = std::max(client.right, form.cx);
    const LONG height = std::max(client.bottom, static_cast<LONG>(NeededClientHeight()));
    m_view->PlaceBench({ 0, form.cy, width, height });
}

SIZE CMainFrame::FittedSize() const
{
    const SIZE form = m_view != nullptr ? m_view->Size() : SIZE {};
    // The client rectangle goes to AdjustWindowRectExForDpi with the menu flag set, which counts
    // one menu row; FitHeight adds any extra rows afterwards.
    RECT rect { 0, 0, form.cx, NeededClientHeight() };
    const auto style = static_cast<DWORD>(::GetWindowLongPtrW(m_window, GWL_STYLE));
    const auto extendedStyle = static_cast<DWORD>(::GetWindowLongPtrW(m_window, GWL_EXSTYLE));
    ::AdjustWindowRectExForDpi(&rect, style, TRUE, extendedStyle, ::GetDpiForWindow(m_window));
    return { rect.right - rect.left, rect.bottom - rect.top };
}

void CMainFrame::ShowDocumentTitle(const std::string& documentTitle)
{
    const std::wstring caption = WideFromUtf8(documentTitle) + WideFromUtf8(shelltexts::kTitleSeparator)
        + ResourceStringField(m_instance, IDR_MAINFRAME, kWindowTitleField);
    ::SetWindowTextW(m_window, caption.c_str());
}

LRESULT CALLBACK CMainFrame::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Messages that arrive before WM_NCCREATE find no object in the user data and go to
    // DefWindowProcW.
    if (message == WM_NCCREATE) {
        auto* frame = static_cast<CMainFrame*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        frame->m_window = window;
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(frame));
    }
    auto* frame = reinterpret_cast<CMainFrame*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (frame == nullptr)
        return ::DefWindowProcW(window, message, wParam, lParam);
    return frame->OnMessage(message, wParam, lParam);
}

LRESULT CMainFrame::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COMMAND: OnCommand(LOWORD(wParam)); return 0;
    case WM_CLOSE: OnClose(); return 0;
    // Clearing the user data and m_window makes later messages go to the default procedure and
    // keeps the destructor from destroying the window a second time.
    case WM_DESTROY:
        ::SetWindowLongPtrW(m_window, GWLP_USERDATA, 0);
        m_window = nullptr;
        ::PostQuitMessage(0);
        return 0;
    // Focus is saved when the window is deactivated and restored on WM_SETFOCUS, so the form's
    // last focused control gets the keyboard back. The break lets the default procedure still
    // handle activation.
    case WM_ACTIVATE:
        if (m_view != nullptr && LOWORD(wParam) == WA_INACTIVE)
            m_view->SaveFocus();
        break;
    case WM_SETFOCUS:
        if (m_view != nullptr)
            m_view->RestoreFocus();
        return 0;
    case WM_GETMINMAXINFO:
        if (m_view != nullptr) {
            // The minimum tracking size equals the fitted size, so the user cannot drag the frame
            // smaller than the form and the bench need.
            const SIZE size = FittedSize();
            reinterpret_cast<MINMAXINFO*>(lParam)->ptMinTrackSize = { size.cx, size.cy };
        }
        return 0;
    case WM_SIZE: PlaceBench(); return 0;
    case WM_DPICHANGED: {
        // The form, a dialog, follows the new scale by itself; the frame takes the size offered.
        const RECT& offered = *reinterpret_cast<const RECT*>(lParam);
        ::SetWindowPos(m_window, nullptr, offered.left, offered.top, offered.right - offered.left,
            offered.bottom - offered.top, SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    default: break;
    }
    return ::DefWindowProcW(m_window, message, wParam, lParam);
}

void CMainFrame::OnCommand(int command)
{
    if (m_commands.OnFrameCommand(command))
        return;
    // An edit command is forwarded only when an edit field has the focus; otherwise it is dropped
    // silently.
    for (const EditCommand& edit : kEditCommands) {
        HWND focus = ::GetFocus();
        if (edit.command == command && IsEditField(focus)) {
            ::SendMessageW(focus, edit.message, 0, 0);
            return;
        }
    }
}

// The order of the checks matters. A close that arrives under a modal loop is held back first, and
// only then may the view refuse the close while an action runs.
void CMainFrame::OnClose()
{
    // Under a box or dialog the close waits for it to end (see ModalTracker).
    if (m_modal.Active()) {
        m_modal.HoldClose();
        return;
    }
    // A running action is stopped first; the form asks for the close again once it has ended.
    if (m_view != nullptr && !m_view->RequestClose())
        return;
    ::DestroyWindow(m_window);
}
