#pragma once
#include "form/FormView.h"

#include <windows.h>

#include <memory>
#include <thread>

// The form's jobs on a worker thread of their own: Run on the worker, which then posts a message
// to the window; the window's thread, on that message, joins the worker and completes the job. One
// job at a time. Only the window's thread touches the controls.
//
// The join comes before Complete, so everything the job wrote happens-before Complete reads it.
class WinJobRunner {
public:
    // endedMessage: the message the worker posts to the window when Run has returned.
    explicit WinJobRunner(UINT endedMessage);
    // Waits for a running job to end and drops it without completing it: the form has been told
    // to stop it (FormLogic::Shutdown) before.
    ~WinJobRunner();
    WinJobRunner(const WinJobRunner&) = delete;
    WinJobRunner& operator=(const WinJobRunner&) = delete;

    // The window the worker tells; before the first Run.
    void Attach(HWND window) { m_window = window; }
    void Run(std::unique_ptr<FormJob> job);
    // The window's thread, for endedMessage.
    void OnWorkerEnded();

private:
    UINT m_endedMessage;
    HWND m_window = nullptr;
    std::unique_ptr<FormJob> m_job;
    std::thread m_worker;
};
