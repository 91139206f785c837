/*
 * Replaces a dialog's combo box with an owner-drawn copy and draws each entry as its port text,
 * with the port's name in grey to the right. Replace records the template's field and item heights
 * and builds the new box in the old one's place. The dialog forwards WM_MEASUREITEM and
 * WM_DRAWITEM to Measure and Draw. SetChoices refills the list and stores each entry's index into
 * m_choices as its item data. MeasureColumns then sets the name column and the dropped list's
 * width from the widest texts.
 */
#include "win/PortListBox.h"

#include "win/WinText.h"

#include <algorithm>

namespace {

// Between the longest port text and the names, and around an entry's text, in pixels.
constexpr int kNameGap = 12;
constexpr int kTextMargin = 2;

SIZE TextSize(HDC context, const std::wstring& text)
{
    SIZE size {};
    ::GetTextExtentPoint32W(context, text.c_str(), static_cast<int>(text.size()), &size);
    return size;
}

// A device context with the box's font, for measuring and drawing its entries.
class FontScope {
public:
    // Selects the box's font into the context and restores the previous object when the scope
    // ends, so the context goes back to its owner unchanged.
    FontScope(HDC context, HWND box)
        : m_context(context)
        , m_previous(::SelectObject(context, reinterpret_cast<HGDIOBJ>(::SendMessageW(box, WM_GETFONT, 0, 0))))
    {
    }
    ~FontScope() { ::SelectObject(m_context, m_previous); }
    FontScope(const FontScope&) = delete;
    FontScope& operator=(const FontScope&) = delete;

private:
    HDC m_context;
    HGDIOBJ m_previous;
};

} // namespace

bool PortListBox::Replace(HWND dialog, int id)
{
    HWND old = ::GetDlgItem(dialog, id);
    if (old == nullptr)
        return false;
    RECT field {};
    ::GetWindowRect(old, &field);
    RECT dropped {};
    ::SendMessageW(old, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&dropped));
    // A combo box is made as tall as its field and its dropped list together.
    const int height = std::max(field.bottom, dropped.bottom) - field.top;
    ::MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&field), 2);
    m_id = id;
    // Index -1 asks for the height of the selection field, and 0 asks for the height of the list
    // entries.
    m_fieldHeight = static_cast<UINT>(::SendMessageW(old, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0));
    m_itemHeight = static_cast<UINT>(::SendMessageW(old, CB_GETITEMHEIGHT, 0, 0));
    const auto style = static_cast<DWORD>(::GetWindowLongPtrW(old, GWL_STYLE));
    const auto extendedStyle = static_cast<DWORD>(::GetWindowLongPtrW(old, GWL_EXSTYLE));
    const auto font = ::SendMessageW(old, WM_GETFONT, 0, 0);
    HWND box
        = ::CreateWindowExW(extendedStyle, L"ComboBox", L"", style | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS, field.left,
            field.top, field.right - field.left, height, dialog, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
            reinterpret_cast<HINSTANCE>(::GetWindowLongPtrW(dialog, GWLP_HINSTANCE)), nullptr);
    if (box == nullptr)
        return false;
    ::SetWindowPos(box, old, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    ::DestroyWindow(old);
    m_box = box;
    ::SendMessageW(box, WM_SETFONT, font, FALSE);
    // The heights the box had as the template made it, whatever the measure said at its making.
    ::SendMessageW(box, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), m_fieldHeight);
    ::SendMessageW(box, CB_SETITEMHEIGHT, 0, m_itemHeight);
    return true;
}

void PortListBox::SetChoices(const std::vector<PortChoice>& choices)
{
    // An unchanged list is skipped, which avoids a reset that would flicker and rewrite the field.
    if (m_box == nullptr || choices == m_choices)
        return;
    // Emptying the list empties the field too: what the user typed or picked comes back.
    const std::wstring typed = WindowText(m_box);
    m_choices = choices;
    ::SendMessageW(m_box, WM_SETREDRAW, FALSE, 0);
    ::SendMessageW(m_box, CB_RESETCONTENT, 0, 0);
    for (std::size_t n = 0; n < m_choices.size(); ++n) {
        const std::wstring text = WideFromUtf8(m_choices[n].text);
        const LRESULT index = ::SendMessageW(m_box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
        // The copied style may sort the list, so the returned position need not equal n. Draw
        // therefore finds the entry through this item data and not through the position.
        if (index >= 0)
            ::SendMessageW(m_box, CB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(n));
    }
    ::SetWindowTextW(m_box, typed.c_str());
    ::SendMessageW(m_box, WM_SETREDRAW, TRUE, 0);
    ::InvalidateRect(m_box, nullptr, TRUE);
    MeasureColumns();
}

void PortListBox::MeasureColumns()
{
    HDC context = ::GetDC(m_box);
    const FontScope font(context, m_box);
    int textWidth = 0;
    int nameWidth = 0;
    for (const PortChoice& choice : m_choices) {
        textWidth = std::max(textWidth, static_cast<int>(TextSize(context, WideFromUtf8(choice.text)).cx));
        if (!choice.name.empty())
            nameWidth = std::max(nameWidth, static_cast<int>(TextSize(context, WideFromUtf8(choice.name)).cx));
    }
    ::ReleaseDC(m_box, context);
    // For example, a widest port text of 40 pixels makes the names start at 2 + 40 + 12 = 54.
    m_nameColumn = kTextMargin + textWidth + kNameGap;
    // Continuing the example, with a widest name of 150 pixels and a 17-pixel scroll bar the list
    // wants 54 + 150 + 2 + 17 = 223 pixels. The list is never narrower than the box itself.
    const int wanted = m_nameColumn + nameWidth + kTextMargin + ::GetSystemMetrics(SM_CXVSCROLL);
    RECT rect {};
    ::GetWindowRect(m_box, &rect);
    ::SendMessageW(m_box, CB_SETDROPPEDWIDTH, std::max(wanted, static_cast<int>(rect.right - rect.left)), 0);
}

bool PortListBox::Dropped() const
{
    return m_box != nullptr && ::SendMessageW(m_box, CB_GETDROPPEDSTATE, 0, 0) != FALSE;
}

bool PortListBox::Measure(MEASUREITEMSTRUCT& item) const
{
    if (item.CtlType != ODT_COMBOBOX || static_cast<int>(item.CtlID) != m_id)
        return false;
    // Asked while the box is being made; Replace sets the template's heights right after.
    item.itemHeight = item.itemID == static_cast<UINT>(-1) ? m_fieldHeight : m_itemHeight;
    return true;
}

bool PortListBox::Draw(const DRAWITEMSTRUCT& item) const
{
    if (item.CtlType != ODT_COMBOBOX || static_cast<int>(item.CtlID) != m_id)
        return false;
    HDC context = item.hDC;
    RECT rect = item.rcItem;
    const bool selected = (item.itemState & ODS_SELECTED) != 0;
    ::FillRect(context, &rect, ::GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    // The field's -1 and any item data outside the list get only the background and, when focused,
    // the focus rectangle.
    if (item.itemID != static_cast<UINT>(-1) && item.itemData < m_choices.size()) {
        const PortChoice& choice = m_choices[item.itemData];
        const FontScope font(context, m_box);
        // A transparent background lets the text sit on the rectangle filled above. The previous
        // mode and text colour are put back before returning.
        const int mode = ::SetBkMode(context, TRANSPARENT);
        const COLORREF colour
            = ::SetTextColor(context, ::GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
        RECT text = rect;
        text.left += kTextMargin;
        const std::wstring port = WideFromUtf8(choice.text);
        ::DrawTextW(
            context, port.c_str(), static_cast<int>(port.size()), &text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
        if (!choice.name.empty()) {
            ::SetTextColor(context, ::GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_GRAYTEXT));
            RECT name = rect;
            name.left += m_nameColumn;
            name.right -= kTextMargin;
            const std::wstring shown = WideFromUtf8(choice.name);
            ::DrawTextW(context, shown.c_str(), static_cast<int>(shown.size()), &name,
                DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
        }
        ::SetTextColor(context, colour);
        ::SetBkMode(context, mode);
    }
    if ((item.itemState & ODS_FOCUS) != 0)
        ::DrawFocusRect(context, &rect);
    return true;
}
