#pragma once
#include "win/ModalTracker.h"

#include <windows.h>

#include <string>

class CTolvaneLoaderPCView;

// Where the frame's menu and accelerator commands go (the application's commands).
class FrameCommands {
public:
    // True when the command was carried out.
    virtual bool OnFrameCommand(int command) = 0;

protected:
    ~FrameCommands() = default;
};

// The main window: an overlapping, resizable window with menu 128 (Help only) and icon 128, whose
// client area is the loader form at its template's size, and the bench below it, which takes the
// rest. No toolbar, no status bar. Its caption is "<document title> -
// <window title>", the window title being the first field of the document string (string 128).
class CMainFrame {
public:
    CMainFrame(HINSTANCE instance, FrameCommands& commands, ModalTracker& modal);
    ~CMainFrame();
    CMainFrame(const CMainFrame&) = delete;
    CMainFrame& operator=(const CMainFrame&) = delete;

    // Creates the window, not shown yet; false when it cannot be made.
    bool Create();
    HWND Window() const { return m_window; }
    // The form and the bench as the client area: the frame takes their size (and no less).
    void SetView(CTolvaneLoaderPCView& view);
    void ShowDocumentTitle(const std::string& documentTitle);
    HACCEL Accelerators() const { return m_accelerators; }

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void OnCommand(int command);
    void OnClose();
    // The frame's outer size for a client area of the form's size and the bench's height below it,
    // at the window's DPI.
    SIZE FittedSize() const;
    int NeededClientHeight() const;
    // The frame's height fitted to the form and the bench (its log pane shown or hidden); its width
    // stays.
    void FitHeight();
    void PlaceBench();

    HINSTANCE m_instance;
    FrameCommands& m_commands;
    ModalTracker& m_modal;
    HWND m_window = nullptr;
    HACCEL m_accelerators = nullptr;
    CTolvaneLoaderPCView* m_view = nullptr;
};
