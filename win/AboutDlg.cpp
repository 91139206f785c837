/*
 * Shows the About dialog modally through DialogBoxParamW; its procedure closes it on OK or Cancel,
 * returning that button's id.
 */
#include "win/AboutDlg.h"

#include "resource.h"

void CAboutDlg::DoModal(HWND owner) const
{
    ::DialogBoxParamW(m_instance, MAKEINTRESOURCEW(IDD_ABOUTBOX), owner, DialogProc, 0);
}

INT_PTR CALLBACK CAboutDlg::DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG: return TRUE; // the focus on OK
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            ::EndDialog(dialog, LOWORD(wParam));
            return TRUE;
        }
        // FALSE leaves other commands to the default dialog handling.
        return FALSE;
    default: return FALSE;
    }
}
