#pragma once
// The form's port box with the name of each port present beside it in the dropped list (its
// friendly name, as Device Manager shows it). The template's combo box is made again as an
// owner-drawn one, since a made box cannot take that style: in the same place, with the same
// identifier, style otherwise, font and place in the tab order. Its entries are the port texts,
// which the box finds, selects and shows in its field as before; the names are drawn beside them.

#include "form/FormView.h"

#include <windows.h>

#include <vector>

class PortListBox {
public:
    // Replaces the dialog's combo box `id`; false when the new box cannot be made.
    bool Replace(HWND dialog, int id);
    HWND Window() const { return m_box; }

    // The list anew, unless it is the same; the text in the box's field stays as it is.
    void SetChoices(const std::vector<PortChoice>& choices);
    // Whether the list is dropped down.
    bool Dropped() const;

    // The dialog's WM_MEASUREITEM and WM_DRAWITEM; false when they are not this box's.
    bool Measure(MEASUREITEMSTRUCT& item) const;
    bool Draw(const DRAWITEMSTRUCT& item) const;

private:
    // Where the names begin, and how wide the dropped list must be to show them whole.
    void MeasureColumns();

    HWND m_box = nullptr;
    int m_id = 0;
    UINT m_fieldHeight = 0;
    UINT m_itemHeight = 0;
    int m_nameColumn = 0; // pixels from an entry's left edge
    std::vector<PortChoice> m_choices;
};
