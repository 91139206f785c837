#pragma once
#include <windows.h>

// The About box: dialog template 100, the icon, the program's name and version, and OK, which
// closes it. Shown modally over the owner.
class CAboutDlg {
public:
    explicit CAboutDlg(HINSTANCE instance)
        : m_instance(instance)
    {
    }
    void DoModal(HWND owner) const;

private:
    static INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

    HINSTANCE m_instance;
};
