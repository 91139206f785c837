#include "win/BenchPane.h"

#include "form/FormLogic.h"
#include "form/FormTexts.h"
#include "resource.h"
#include "win/WinText.h"

#include <commctrl.h>

#include <algorithm>
#include <array>

namespace {

// The template's size and places, in dialog units.
constexpr int kMargin = 7;
constexpr RECT kPaneUnits { 0, 0, 321, 150 };
constexpr int kLogPaneTop = 83; // the counts' row ends above it

constexpr int kMostReplySeconds = 86400;
constexpr int kLogPaneLines = 1000; // the pane keeps the latest; the file keeps them all
constexpr int kVerdictScale = 2; // the verdict's font against the dialog's
constexpr COLORREF kPassedColour = RGB(0x1e, 0x8e, 0x3e);
constexpr COLORREF kFailedColour = RGB(0xc5, 0x22, 0x1f);
constexpr COLORREF kVerdictText = RGB(0xff, 0xff, 0xff);

// The message a child gets after its parent has taken a new scale (Windows 10 1703 on).
constexpr UINT kDpiChangedAfterParent = 0x02E3;

struct ControlText {
    int id;
    std::string_view text;
};
constexpr std::array kTexts {
    ControlText { IDC_LOAD_AND_VERIFY, formtexts::kLoadAndVerify },
    ControlText { IDC_NEXT_BOARD, formtexts::kNextBoard },
    ControlText { IDC_REPLY_TIMEOUT_LABEL, formtexts::kReplyTimeLimit },
    ControlText { IDC_RESET_COUNTS, formtexts::kResetCounts },
    ControlText { IDC_SHOW_LOG, formtexts::kShowLog },
    ControlText { IDC_OPEN_LOG_FOLDER, formtexts::kOpenLogFolder },
};

bool Checked(HWND button)
{
    return ::SendMessageW(button, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void MoveTo(HWND control, const RECT& rect)
{
    ::SetWindowPos(control, nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
        SWP_NOZORDER | SWP_NOACTIVATE);
}

} // namespace

CBenchPane::CBenchPane(HINSTANCE instance, FormLogic& logic)
    : m_instance(instance)
    , m_logic(logic)
    , m_passedBrush(::CreateSolidBrush(kPassedColour))
    , m_failedBrush(::CreateSolidBrush(kFailedColour))
{
}

CBenchPane::~CBenchPane()
{
    // A bench the main window has not taken along goes now, before the font and brushes it uses.
    if (m_pane != nullptr && ::IsWindow(m_pane)) {
        ::SetWindowLongPtrW(m_pane, DWLP_USER, 0);
        ::DestroyWindow(m_pane);
    }
}

bool CBenchPane::Create(HWND frame)
{
    // The reply time limit's arrows are a common control: its class must be there first.
    // So are the verdict's tooltip's.
    const INITCOMMONCONTROLSEX classes { sizeof classes, ICC_UPDOWN_CLASS | ICC_STANDARD_CLASSES | ICC_TAB_CLASSES };
    ::InitCommonControlsEx(&classes);
    m_pane = ::CreateDialogParamW(
        m_instance, MAKEINTRESOURCEW(IDD_BENCH), frame, DialogProc, reinterpret_cast<LPARAM>(this));
    if (m_pane == nullptr)
        return false;
    SetTexts();
    MakeVerdictFont();
    MakeVerdictTip();
    ::SendMessageW(Control(IDC_REPLY_TIMEOUT_SPIN), UDM_SETRANGE32, 1, kMostReplySeconds);
    // A multi-line field holds 32K characters unless told otherwise; the pane keeps its own count.
    ::SendMessageW(Control(IDC_LOG_PANE), EM_SETLIMITTEXT, 0, 0);
    ::ShowWindow(m_pane, SW_SHOW);
    return true;
}

void CBenchPane::SetTexts()
{
    for (const ControlText& control : kTexts)
        SetText(control.id, std::string(control.text));
}

void CBenchPane::SetText(int id, const std::string& text)
{
    HWND control = Control(id);
    const std::wstring shown = WideFromUtf8(text);
    // Writing a text redraws the control: only a change is written.
    if (WindowText(control) != shown)
        ::SetWindowTextW(control, shown.c_str());
}

void CBenchPane::MakeVerdictFont()
{
    LOGFONTW font {};
    HFONT dialogFont = reinterpret_cast<HFONT>(::SendMessageW(m_pane, WM_GETFONT, 0, 0));
    if (dialogFont == nullptr || ::GetObjectW(dialogFont, sizeof font, &font) == 0)
        return;
    // The dialog's font is made at the window's scale already: twice its height is, too.
    font.lfHeight *= kVerdictScale;
    font.lfWidth = 0;
    font.lfWeight = FW_BOLD;
    UniqueFont made(::CreateFontIndirectW(&font));
    if (made.Get() == nullptr)
        return;
    ::SendMessageW(Control(IDC_VERDICT), WM_SETFONT, reinterpret_cast<WPARAM>(made.Get()), TRUE);
    // The control lets go of the old font before it is deleted.
    m_verdictFont = std::move(made);
}

void CBenchPane::MakeVerdictTip()
{
    // Owned by the bench, which takes it along when it goes.
    m_verdictTip = ::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP,
        CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, m_pane, nullptr, m_instance, nullptr);
    if (m_verdictTip == nullptr)
        return;
    TOOLINFOW tool {};
    tool.cbSize = sizeof tool;
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = m_pane;
    tool.uId = reinterpret_cast<UINT_PTR>(Control(IDC_VERDICT));
    tool.lpszText = const_cast<wchar_t*>(L"");
    ::SendMessageW(m_verdictTip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

RECT CBenchPane::Units(const RECT& units) const
{
    RECT rect = units;
    ::MapDialogRect(m_pane, &rect);
    return rect;
}

int CBenchPane::NeededHeight() const
{
    const RECT whole = Units(kPaneUnits);
    if (LogPaneShown())
        return whole.bottom;
    return Units({ 0, 0, 0, kLogPaneTop }).bottom;
}

void CBenchPane::Place(const RECT& area)
{
    MoveTo(m_pane, area);
    Layout();
}

void CBenchPane::Layout()
{
    RECT client {};
    ::GetClientRect(m_pane, &client);
    const RECT template_ = Units(kPaneUnits);
    const int margin = Units({ 0, 0, kMargin, 0 }).right;
    // Never narrower or shorter than the template: what does not fit is cut by the window.
    const int right = std::max(client.right, template_.right) - margin;
    for (const int id : { IDC_VERDICT, IDC_BENCH_WAITING }) {
        HWND control = Control(id);
        RECT rect {};
        ::GetWindowRect(control, &rect);
        ::MapWindowPoints(nullptr, m_pane, reinterpret_cast<POINT*>(&rect), 2);
        rect.right = right;
        MoveTo(control, rect);
    }
    RECT pane = Units({ kMargin, kLogPaneTop, kPaneUnits.right - kMargin, kPaneUnits.bottom - kMargin });
    pane.right = right;
    pane.bottom = std::max(client.bottom - margin, pane.bottom);
    MoveTo(Control(IDC_LOG_PANE), pane);
}

INT_PTR CALLBACK CBenchPane::DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        ::SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        reinterpret_cast<CBenchPane*>(lParam)->m_pane = dialog;
        return FALSE; // the main window gives the focus
    }
    auto* pane = reinterpret_cast<CBenchPane*>(::GetWindowLongPtrW(dialog, DWLP_USER));
    INT_PTR result = TRUE;
    if (pane == nullptr || !pane->OnMessage(message, wParam, lParam, result))
        return FALSE;
    return result;
}

bool CBenchPane::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR& result)
{
    switch (message) {
    case WM_COMMAND: OnCommand(LOWORD(wParam), HIWORD(wParam)); return true;
    case WM_CTLCOLORSTATIC: {
        // The verdict in white on green or red; every other label as the dialog draws it.
        if (reinterpret_cast<HWND>(lParam) != Control(IDC_VERDICT) || m_verdict == Verdict::None)
            return false;
        HDC context = reinterpret_cast<HDC>(wParam);
        const bool passed = m_verdict == Verdict::Passed;
        ::SetTextColor(context, kVerdictText);
        ::SetBkColor(context, passed ? kPassedColour : kFailedColour);
        result = reinterpret_cast<INT_PTR>(passed ? m_passedBrush.Get() : m_failedBrush.Get());
        return true;
    }
    case WM_SIZE: Layout(); return true;
    default:
        if (message == kDpiChangedAfterParent) {
            MakeVerdictFont();
            return true;
        }
        return false;
    }
}

void CBenchPane::OnCommand(int control, int notification)
{
    const bool clicked = notification == BN_CLICKED;
    switch (control) {
    case IDC_LOAD_AND_VERIFY:
        if (clicked)
            m_logic.OnLoadAndVerify();
        break;
    case IDC_NEXT_BOARD:
        if (clicked)
            m_logic.OnNextBoard(Checked(Control(IDC_NEXT_BOARD)));
        break;
    case IDC_RESET_COUNTS:
        if (clicked)
            m_logic.OnResetCounts();
        break;
    case IDC_SHOW_LOG:
        if (clicked)
            m_logic.OnShowLog(Checked(Control(IDC_SHOW_LOG)));
        break;
    case IDC_OPEN_LOG_FOLDER:
        if (clicked)
            m_logic.OnOpenLogFolder();
        break;
    case IDC_REPLY_TIMEOUT:
        if (notification == EN_CHANGE || notification == EN_KILLFOCUS)
            OnReplyTimeoutEdited(notification == EN_KILLFOCUS);
        break;
    // Esc within the bench, as within the form.
    case IDCANCEL: m_logic.OnCancel(); break;
    default: break;
    }
}

void CBenchPane::OnReplyTimeoutEdited(bool done)
{
    if (m_showing)
        return;
    BOOL number = FALSE;
    const UINT seconds = ::GetDlgItemInt(m_pane, IDC_REPLY_TIMEOUT, &number, FALSE);
    const bool valid = number != FALSE && seconds >= 1 && seconds <= kMostReplySeconds;
    if (valid && static_cast<int>(seconds) != m_replySeconds) {
        m_replySeconds = static_cast<int>(seconds);
        m_logic.OnReplyTimeout(m_replySeconds);
    }
    // A field left empty or out of range shows the limit in force again.
    if (done && !valid)
        ShowReplyTimeout(m_replySeconds);
}

void CBenchPane::ShowVerdict(Verdict verdict, const std::string& text)
{
    m_verdict = verdict;
    SetText(IDC_VERDICT, text);
    // A reason too long for the field ends in "..." there; the tooltip holds it whole.
    if (m_verdictTip != nullptr) {
        std::wstring whole = WideFromUtf8(text);
        TOOLINFOW tool {};
        tool.cbSize = sizeof tool;
        tool.hwnd = m_pane;
        tool.uId = reinterpret_cast<UINT_PTR>(Control(IDC_VERDICT));
        tool.lpszText = whole.data();
        ::SendMessageW(m_verdictTip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
    }
    ::InvalidateRect(Control(IDC_VERDICT), nullptr, TRUE);
}

void CBenchPane::ShowCounts(const std::string& text)
{
    SetText(IDC_BOARD_COUNTS, text);
}

void CBenchPane::ShowWaiting(const std::string& text)
{
    SetText(IDC_BENCH_WAITING, text);
}

void CBenchPane::ShowNextBoard(bool on)
{
    ::SendMessageW(Control(IDC_NEXT_BOARD), BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
}

void CBenchPane::ShowReplyTimeout(int seconds)
{
    m_replySeconds = seconds;
    m_showing = true;
    ::SendMessageW(Control(IDC_REPLY_TIMEOUT_SPIN), UDM_SETPOS32, 0, seconds);
    ::SetDlgItemInt(m_pane, IDC_REPLY_TIMEOUT, static_cast<UINT>(seconds), FALSE);
    m_showing = false;
}

void CBenchPane::AppendLogLine(const std::string& line)
{
    HWND pane = Control(IDC_LOG_PANE);
    const int length = ::GetWindowTextLengthW(pane);
    const std::wstring text = (length > 0 ? L"\r\n" : L"") + WideFromUtf8(line);
    ::SendMessageW(pane, EM_SETSEL, static_cast<WPARAM>(length), length);
    ::SendMessageW(pane, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
    const auto lines = static_cast<int>(::SendMessageW(pane, EM_GETLINECOUNT, 0, 0));
    if (lines > kLogPaneLines) {
        const auto cut = ::SendMessageW(pane, EM_LINEINDEX, static_cast<WPARAM>(lines - kLogPaneLines), 0);
        ::SendMessageW(pane, EM_SETSEL, 0, cut);
        ::SendMessageW(pane, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(L""));
        const int end = ::GetWindowTextLengthW(pane);
        ::SendMessageW(pane, EM_SETSEL, static_cast<WPARAM>(end), end);
    }
    ::SendMessageW(pane, EM_SCROLLCARET, 0, 0);
}

void CBenchPane::ShowLogPane(bool shown)
{
    ::SendMessageW(Control(IDC_SHOW_LOG), BM_SETCHECK, shown ? BST_CHECKED : BST_UNCHECKED, 0);
    ::ShowWindow(Control(IDC_LOG_PANE), shown ? SW_SHOW : SW_HIDE);
}

bool CBenchPane::LogPaneShown() const
{
    // Its own style: the main window may not be shown yet.
    return (::GetWindowLongPtrW(Control(IDC_LOG_PANE), GWL_STYLE) & WS_VISIBLE) != 0;
}

void CBenchPane::SetBusy(bool busy)
{
    ::EnableWindow(Control(IDC_LOAD_AND_VERIFY), busy ? FALSE : TRUE);
}

bool CBenchPane::LoadAndVerifyEnabled() const
{
    return ::IsWindowEnabled(Control(IDC_LOAD_AND_VERIFY)) != FALSE;
}
