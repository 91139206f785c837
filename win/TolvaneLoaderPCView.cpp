#include "win/TolvaneLoaderPCView.h"

#include "form/FormTexts.h"
#include "resource.h"
#include "win/DialogInit.h"
#include "win/FileDialog.h"
#include "win/WinText.h"

#include <commctrl.h>
#include <shellapi.h>

#include <array>
#include <iterator>

namespace {

constexpr UINT_PTR kRefreshTimer = 1;
constexpr int kPercentMax = 100;

// The buttons that a running action disables (Cancel is the one it offers).
constexpr std::array kActionButtons { IDC_CONNECT_TARGET, IDC_START_LOADING, IDC_BROWSE, IDC_VERIFY, IDC_RESET_COM };

// Which button calls which command of the form.
struct ButtonCommand {
    int control;
    void (FormLogic::*handler)();
};
constexpr std::array kButtonCommands {
    ButtonCommand { IDC_CONNECT_TARGET, &FormLogic::OnConnectTarget },
    ButtonCommand { IDC_START_LOADING, &FormLogic::OnStartLoading },
    ButtonCommand { IDC_BROWSE, &FormLogic::OnBrowse },
    ButtonCommand { IDC_VERIFY, &FormLogic::OnVerify },
    ButtonCommand { IDC_RESET_COM, &FormLogic::OnResetCom },
    ButtonCommand { IDCANCEL, &FormLogic::OnCancel },
};

// The controls the view makes itself, in dialog units: Cancel and the line beside it, in the room
// the progress group box leaves right of the percent field.
constexpr RECT kWaitingUnits { 180, 201, 180 + 68, 201 + 19 };
constexpr RECT kCancelUnits { 252, 202, 252 + 62, 202 + 17 };

int ControlOf(FormField field)
{
    switch (field) {
    case FormField::Connection: return IDC_CONNECTION;
    case FormField::Records: return IDC_RECORDS;
    case FormField::Percent: return IDC_PERCENT;
    case FormField::HexFile: return IDC_HEX_FILE;
    case FormField::Verify: return IDC_STATUS;
    case FormField::Port: return IDC_PORT;
    case FormField::Activity: return IDC_ACTIVITY;
    case FormField::Waiting: return IDC_WAITING;
    case FormField::BoardCounts: return 0; // the bench's
    }
    return 0;
}

// The port box's way of showing a text: the first entry that is the text, else the first that
// begins with it (case ignored, as the box compares), else the text itself in its edit field.
void WritePortText(HWND box, const std::wstring& text)
{
    LRESULT index
        = ::SendMessageW(box, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text.c_str()));
    if (index == CB_ERR)
        index = ::SendMessageW(box, CB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text.c_str()));
    if (index == CB_ERR) {
        ::SendMessageW(box, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
        ::SetWindowTextW(box, text.c_str());
        return;
    }
    ::SendMessageW(box, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

bool IsLabel(HWND control)
{
    wchar_t name[16] {};
    const auto style = static_cast<DWORD>(::GetWindowLongPtrW(control, GWL_STYLE));
    return ::GetClassNameW(control, name, static_cast<int>(std::size(name))) > 0 && ::lstrcmpiW(name, L"Static") == 0
        && (style & SS_TYPEMASK) == SS_LEFT;
}

// A label of one line is made as wide as its text in the font in use: the template's widths fit
// the text in its own font, and the font that stands in for it where that one is missing may be
// wider. The labels keep their places; the notes of several lines wrap as they are.
void WidenLabels(HWND form)
{
    HDC context = ::GetDC(form);
    HGDIOBJ previous = ::SelectObject(context, reinterpret_cast<HGDIOBJ>(::SendMessageW(form, WM_GETFONT, 0, 0)));
    TEXTMETRICW metrics {};
    ::GetTextMetricsW(context, &metrics);
    for (HWND control = ::GetWindow(form, GW_CHILD); control != nullptr; control = ::GetWindow(control, GW_HWNDNEXT)) {
        RECT rect {};
        ::GetWindowRect(control, &rect);
        ::MapWindowPoints(nullptr, form, reinterpret_cast<POINT*>(&rect), 2);
        if (!IsLabel(control) || rect.bottom - rect.top >= 2 * metrics.tmHeight)
            continue;
        const std::wstring text = WindowText(control);
        SIZE extent {};
        ::GetTextExtentPoint32W(context, text.c_str(), static_cast<int>(text.size()), &extent);
        if (extent.cx > rect.right - rect.left) {
            ::SetWindowPos(
                control, nullptr, 0, 0, extent.cx, rect.bottom - rect.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }
    ::SelectObject(context, previous);
    ::ReleaseDC(form, context);
}

} // namespace

CTolvaneLoaderPCView::CTolvaneLoaderPCView(HINSTANCE instance, ModalTracker& modal)
    : m_instance(instance)
    , m_modal(modal)
    , m_appTitle(LoadResourceString(instance, IDS_APP_TITLE))
    , m_logic(*this)
    , m_bench(instance, m_logic)
    , m_jobs(kJobEnded)
{
}

CTolvaneLoaderPCView::~CTolvaneLoaderPCView()
{
    m_logic.Shutdown();
    // A form the frame has not taken along (the program ends before its window was shown) goes
    // now, and hears nothing of this view while it goes.
    if (m_form != nullptr && ::IsWindow(m_form)) {
        ::SetWindowLongPtrW(m_form, DWLP_USER, 0);
        ::DestroyWindow(m_form);
    }
}

bool CTolvaneLoaderPCView::Create(HWND frame)
{
    m_frame = frame;
    // The template holds a progress bar: its class must be there before the dialog is made.
    const INITCOMMONCONTROLSEX classes { sizeof classes, ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES };
    ::InitCommonControlsEx(&classes);
    m_form = ::CreateDialogParamW(
        m_instance, MAKEINTRESOURCEW(IDD_TOLVANELOADERPC_FORM), frame, DialogProc, reinterpret_cast<LPARAM>(this));
    if (m_form == nullptr)
        return false;
    m_jobs.Attach(m_form);
    if (!RunDialogInit(m_form, m_instance, IDD_TOLVANELOADERPC_FORM) || !MakeOwnControls())
        return false;
    WidenLabels(m_form);
    ::ShowWindow(m_form, SW_SHOW);
    if (!m_bench.Create(frame))
        return false;
    WidenLabels(m_bench.Window());
    m_logic.OnPortListOpening();
    return true;
}

SIZE CTolvaneLoaderPCView::Size() const
{
    RECT rect {};
    ::GetWindowRect(m_form, &rect);
    return { rect.right - rect.left, rect.bottom - rect.top };
}

INT_PTR CALLBACK CTolvaneLoaderPCView::DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        ::SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        reinterpret_cast<CTolvaneLoaderPCView*>(lParam)->m_form = dialog;
        return FALSE; // the frame gives the focus when it is activated
    }
    auto* view = reinterpret_cast<CTolvaneLoaderPCView*>(::GetWindowLongPtrW(dialog, DWLP_USER));
    return view != nullptr && view->OnMessage(message, wParam, lParam) ? TRUE : FALSE;
}

bool CTolvaneLoaderPCView::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COMMAND:
        // The port list is read again each time it opens: an adapter plugged in shows up.
        if (LOWORD(wParam) == IDC_PORT && HIWORD(wParam) == CBN_DROPDOWN) {
            m_logic.OnPortListOpening();
            return true;
        }
        if (HIWORD(wParam) != BN_CLICKED)
            return false;
        OnCommand(LOWORD(wParam));
        return true;
    case WM_MEASUREITEM: return m_ports.Measure(*reinterpret_cast<MEASUREITEMSTRUCT*>(lParam));
    case WM_DRAWITEM: return m_ports.Draw(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
    case WM_TIMER: m_logic.OnTimer(); return true;
    case kJobEnded: m_jobs.OnWorkerEnded(); return true;
    case kShowBoxes: ShowWaitingBoxes(); return true;
    case kAskForFile: AnswerFileRequest(); return true;
    default: return false;
    }
}

void CTolvaneLoaderPCView::OnCommand(int control)
{
    for (const ButtonCommand& command : kButtonCommands) {
        if (command.control == control) {
            (m_logic.*command.handler)();
            return;
        }
    }
}

bool CTolvaneLoaderPCView::MakeOwnControls()
{
    // The bar the form drives takes the place holder's rectangle and its place among the controls.
    HWND placeholder = Control(IDC_PROGRESS);
    RECT rect {};
    ::GetWindowRect(placeholder, &rect);
    ::MapWindowPoints(nullptr, m_form, reinterpret_cast<POINT*>(&rect), 2);
    HWND bar
        = ::CreateWindowExW(0, PROGRESS_CLASSW, L"", WS_CHILD | WS_VISIBLE, rect.left, rect.top, rect.right - rect.left,
            rect.bottom - rect.top, m_form, reinterpret_cast<HMENU>(IDC_PROGRESS), m_instance, nullptr);
    if (bar == nullptr)
        return false;
    ::SetWindowPos(bar, placeholder, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    ::DestroyWindow(placeholder);
    ::SendMessageW(bar, PBM_SETRANGE, 0, MAKELPARAM(0, kPercentMax));
    ::SendMessageW(bar, PBM_SETSTEP, 1, 0);

    HWND waiting = MakeControl(L"Static", WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, 0, kWaitingUnits, IDC_WAITING);
    HWND cancel
        = MakeControl(L"Button", WS_CHILD | WS_TABSTOP | BS_PUSHBUTTON, WS_EX_DLGMODALFRAME, kCancelUnits, IDCANCEL);
    if (waiting == nullptr || cancel == nullptr)
        return false;
    ::SetWindowTextW(cancel, WideFromUtf8(formtexts::kCancel).c_str());
    return m_ports.Replace(m_form, IDC_PORT);
}

HWND CTolvaneLoaderPCView::MakeControl(
    const wchar_t* className, DWORD style, DWORD extendedStyle, const RECT& units, int id)
{
    RECT rect = units;
    ::MapDialogRect(m_form, &rect);
    HWND control = ::CreateWindowExW(extendedStyle, className, L"", style, rect.left, rect.top, rect.right - rect.left,
        rect.bottom - rect.top, m_form, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), m_instance, nullptr);
    if (control == nullptr)
        return nullptr;
    ::SendMessageW(control, WM_SETFONT, ::SendMessageW(m_form, WM_GETFONT, 0, 0), FALSE);
    // Last in the tab order, after the template's controls.
    ::SetWindowPos(control, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    return control;
}

void CTolvaneLoaderPCView::SaveFocus()
{
    HWND focus = ::GetFocus();
    if (focus != nullptr && DialogOf(focus) != nullptr)
        m_focus = focus;
}

void CTolvaneLoaderPCView::RestoreFocus()
{
    const bool usable
        = m_focus != nullptr && ::IsWindow(m_focus) && ::IsWindowEnabled(m_focus) && ::IsWindowVisible(m_focus);
    // At first the first control of the tab order, Connect Target.
    FocusControl(usable ? m_focus : Control(IDC_CONNECT_TARGET));
}

void CTolvaneLoaderPCView::FocusControl(HWND control)
{
    HWND dialog = DialogOf(control);
    if (dialog == nullptr || control == dialog)
        return;
    // A combo box's field is a child of the box, which is the dialog's control.
    while (::GetParent(control) != dialog)
        control = ::GetParent(control);
    // Through the dialog, which then makes a focused push button its default one.
    ::SendMessageW(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control), TRUE);
}

HWND CTolvaneLoaderPCView::DialogOf(HWND window) const
{
    for (HWND dialog : { m_form, m_bench.Window() }) {
        if (dialog != nullptr && (window == dialog || ::IsChild(dialog, window)))
            return dialog;
    }
    return nullptr;
}

bool CTolvaneLoaderPCView::PreTranslateMessage(MSG& message)
{
    if (m_form == nullptr)
        return false;
    HWND dialog = DialogOf(message.hwnd);
    if (dialog == nullptr && message.hwnd != m_frame)
        return false;
    if (message.message == WM_KEYDOWN && OnKey(message, dialog))
        return true;
    return dialog != nullptr && ::IsDialogMessageW(dialog, &message);
}

bool CTolvaneLoaderPCView::OnKey(const MSG& message, HWND dialog)
{
    switch (message.wParam) {
    case VK_ESCAPE:
        // A dropped port list closes first, as the box does itself.
        if (m_ports.Dropped())
            return false;
        m_logic.OnCancel();
        return true;
    case VK_F5:
        if (m_bench.LoadAndVerifyEnabled())
            m_logic.OnLoadAndVerify();
        return true;
    case VK_RETURN: {
        // The focused button, whichever it is, as a click would.
        wchar_t name[16] {};
        const auto style = static_cast<DWORD>(::GetWindowLongPtrW(message.hwnd, GWL_STYLE));
        const DWORD type = style & BS_TYPEMASK;
        const bool pushed = type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON || (style & BS_PUSHLIKE) != 0;
        if (dialog == nullptr || ::GetClassNameW(message.hwnd, name, static_cast<int>(std::size(name))) == 0
            || ::lstrcmpiW(name, L"Button") != 0 || !pushed)
            return false;
        if (::IsWindowEnabled(message.hwnd))
            ::SendMessageW(message.hwnd, BM_CLICK, 0, 0);
        return true;
    }
    case VK_TAB: return dialog != nullptr && TabAcross(message.hwnd, dialog);
    default: return false;
    }
}

bool CTolvaneLoaderPCView::TabAcross(HWND focus, HWND dialog)
{
    HWND other = dialog == m_form ? m_bench.Window() : m_form;
    const bool back = ::GetKeyState(VK_SHIFT) < 0;
    HWND first = ::GetNextDlgTabItem(dialog, nullptr, FALSE);
    HWND last = ::GetNextDlgTabItem(dialog, first, TRUE);
    HWND edge = back ? first : last;
    if (other == nullptr || edge == nullptr || (focus != edge && !::IsChild(edge, focus)))
        return false;
    HWND otherFirst = ::GetNextDlgTabItem(other, nullptr, FALSE);
    HWND target = back ? ::GetNextDlgTabItem(other, otherFirst, TRUE) : otherFirst;
    if (target == nullptr)
        return false;
    ::SendMessageW(other, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(target), TRUE);
    return true;
}

void CTolvaneLoaderPCView::SetField(FormField field, const std::string& text)
{
    // The bench shows the counts, and the waiting line in full where the form's is narrow.
    if (field == FormField::BoardCounts) {
        m_bench.ShowCounts(text);
        return;
    }
    if (field == FormField::Waiting)
        m_bench.ShowWaiting(text);
    HWND control = Control(ControlOf(field));
    if (control == nullptr)
        return;
    const std::wstring shown = WideFromUtf8(text);
    // Setting a text resets the caret and the selection: only a change is written.
    if (WindowText(control) == shown)
        return;
    if (field == FormField::Port)
        WritePortText(control, shown);
    else
        ::SetWindowTextW(control, shown.c_str());
}

std::string CTolvaneLoaderPCView::PortText() const
{
    return Utf8FromWide(WindowText(Control(IDC_PORT)));
}

void CTolvaneLoaderPCView::SetProgressBar(int percent)
{
    ::SendMessageW(Control(IDC_PROGRESS), PBM_SETPOS, static_cast<WPARAM>(percent), 0);
}

void CTolvaneLoaderPCView::ShowBox(BoxKind kind, const std::string& text)
{
    // The box opens from the message loop, after the form's code has returned, so that none of
    // it waits under the box's own loop.
    const bool idle = m_boxes.empty();
    m_boxes.push_back({ kind, WideFromUtf8(text), {} });
    if (idle)
        ::PostMessageW(m_form, kShowBoxes, 0, 0);
}

void CTolvaneLoaderPCView::ShowWaitingBoxes()
{
    while (!m_boxes.empty()) {
        Box& box = m_boxes.front();
        int pressed = 0;
        {
            const ModalScope modal(m_modal);
            // The application's box belongs to the main window and warns; the form's own has no icon.
            // A question belongs to the main window too, and No is its default.
            if (box.answer)
                pressed = ::MessageBoxW(
                    m_frame, box.text.c_str(), m_appTitle.c_str(), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
            else if (box.kind == BoxKind::Application)
                ::MessageBoxW(m_frame, box.text.c_str(), m_appTitle.c_str(), MB_OK | MB_ICONEXCLAMATION);
            else
                ::MessageBoxW(m_form, box.text.c_str(), m_appTitle.c_str(), MB_OK);
        }
        // The box is off the queue before the answer, which may ask for the next one.
        const std::function<void(bool yes)> answer = std::move(box.answer);
        m_boxes.pop_front();
        if (answer)
            answer(pressed == IDYES);
    }
}

void CTolvaneLoaderPCView::Beep()
{
    m_tones.Play();
}

void CTolvaneLoaderPCView::ShowBusy(bool busy)
{
    HWND cancel = Control(IDCANCEL);
    HWND focus = ::GetFocus();
    if (busy) {
        m_focusBeforeAction = focus != nullptr && DialogOf(focus) != nullptr ? focus : nullptr;
        ::ShowWindow(cancel, SW_SHOW);
        ::EnableWindow(cancel, TRUE);
    }
    bool focusOnButton = focus == m_bench.Control(IDC_LOAD_AND_VERIFY);
    for (const int id : kActionButtons) {
        focusOnButton = focusOnButton || focus == Control(id);
        ::EnableWindow(Control(id), busy ? FALSE : TRUE);
    }
    m_bench.SetBusy(busy);
    if (m_busyChanged)
        m_busyChanged(busy);
    if (busy) {
        // A disabled button cannot keep the focus: Cancel takes it.
        if (focusOnButton)
            ::SendMessageW(m_form, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(cancel), TRUE);
        return;
    }
    if (focus == cancel) {
        HWND back = m_focusBeforeAction != nullptr && ::IsWindow(m_focusBeforeAction) ? m_focusBeforeAction
                                                                                      : Control(IDC_CONNECT_TARGET);
        FocusControl(back);
    }
    ::ShowWindow(cancel, SW_HIDE);
}

void CTolvaneLoaderPCView::DisableCancel()
{
    ::EnableWindow(Control(IDCANCEL), FALSE);
}

void CTolvaneLoaderPCView::AskForFile(const FileQuestion& question, FileAnswer answer)
{
    // One dialog at a time: a question while one is open is answered as cancelled.
    if (m_fileRequest) {
        answer(std::string());
        return;
    }
    m_fileRequest = FileRequest { question, std::move(answer) };
    ::PostMessageW(m_form, kAskForFile, 0, 0);
}

void CTolvaneLoaderPCView::AnswerFileRequest()
{
    if (!m_fileRequest)
        return;
    std::wstring path;
    {
        const ModalScope modal(m_modal);
        const FileQuestion& question = m_fileRequest->question;
        path = AskOpenFileName(m_frame, WideFromUtf8(question.title), WideFromUtf8(question.filterName), WideFromUtf8(question.pattern));
    }
    const FileRequest request = std::move(*m_fileRequest);
    m_fileRequest.reset();
    request.answer(Utf8FromWide(path));
}

void CTolvaneLoaderPCView::StartTimer(int periodMs)
{
    ::SetTimer(m_form, kRefreshTimer, static_cast<UINT>(periodMs), nullptr);
}

void CTolvaneLoaderPCView::StopTimer()
{
    ::KillTimer(m_form, kRefreshTimer);
}

void CTolvaneLoaderPCView::RunJob(std::unique_ptr<FormJob> job)
{
    m_jobs.Run(std::move(job));
}

void CTolvaneLoaderPCView::CloseWindow()
{
    ::PostMessageW(m_frame, WM_CLOSE, 0, 0);
}

void CTolvaneLoaderPCView::AskToConfirm(const std::string& text, std::function<void(bool yes)> answer)
{
    // Asked from the message loop, in turn with the boxes, as they are shown.
    const bool idle = m_boxes.empty();
    m_boxes.push_back({ BoxKind::Application, WideFromUtf8(text), std::move(answer) });
    if (idle)
        ::PostMessageW(m_form, kShowBoxes, 0, 0);
}

void CTolvaneLoaderPCView::ShowVerdict(Verdict verdict, const std::string& text)
{
    m_bench.ShowVerdict(verdict, text);
}

void CTolvaneLoaderPCView::SetPortChoices(const std::vector<PortChoice>& choices)
{
    m_ports.SetChoices(choices);
}

void CTolvaneLoaderPCView::ShowNextBoard(bool on)
{
    m_bench.ShowNextBoard(on);
}

void CTolvaneLoaderPCView::ShowReplyTimeout(int seconds)
{
    m_bench.ShowReplyTimeout(seconds);
}

void CTolvaneLoaderPCView::AppendLogLine(const std::string& line)
{
    m_bench.AppendLogLine(line);
}

void CTolvaneLoaderPCView::ShowLogPane(bool shown)
{
    const bool changed = m_bench.LogPaneShown() != shown;
    m_bench.ShowLogPane(shown);
    if (changed && m_layoutChanged)
        m_layoutChanged();
}

void CTolvaneLoaderPCView::OpenFolder(const std::string& folder)
{
    ::ShellExecuteW(m_frame, L"open", WideFromUtf8(folder).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}
