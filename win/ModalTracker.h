#pragma once
#include <windows.h>

// Message boxes and dialogs run message loops of their own, below the code that opened them. A
// close of the main window that arrives meanwhile is held back until the outermost of them has
// ended, so that no code under a modal loop finds its window gone when the loop returns.
class ModalTracker {
public:
    // closeTarget: the window that gets WM_CLOSE again once a held-back close may go ahead.
    void SetCloseTarget(HWND window) { m_closeTarget = window; }

    bool Active() const { return m_depth > 0; }
    void HoldClose() { m_closeHeld = true; }

    void Enter() { ++m_depth; }
    void Leave()
    {
        if (--m_depth > 0 || !m_closeHeld)
            return;
        m_closeHeld = false;
        ::PostMessageW(m_closeTarget, WM_CLOSE, 0, 0);
    }

private:
    HWND m_closeTarget = nullptr;
    int m_depth = 0;
    bool m_closeHeld = false;
};

// One modal box or dialog, for as long as it is open.
class ModalScope {
public:
    explicit ModalScope(ModalTracker& tracker)
        : m_tracker(tracker)
    {
        m_tracker.Enter();
    }
    ~ModalScope() { m_tracker.Leave(); }
    ModalScope(const ModalScope&) = delete;
    ModalScope& operator=(const ModalScope&) = delete;

private:
    ModalTracker& m_tracker;
};
