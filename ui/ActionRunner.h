#pragma once
#include "engine/LoaderState.h"

#include <QObject>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

// Runs one blocking session action at a time on a thread of its own, so that the window keeps
// drawing while the action waits on the target. The action returns what to tell the user; that
// report is handed back on the window's thread once the action has ended.
//
// The hand-over in both directions is the thread's start and its join, so what the window set up
// before the action and what the action left behind are seen whole on the other side.
//
// Cancel() raises a flag that the wait hook reads; every wait of the session asks the hook at
// least every 100 ms, so a cancelled action ends soon after.
class ActionRunner : public QObject {
    Q_OBJECT
public:
    using Report = std::function<void()>;
    using Action = std::function<Report()>;

    explicit ActionRunner(QObject* parent = nullptr);
    // Stops a running action and waits for its end; its report is dropped.
    ~ActionRunner() override;

    // The hook to give the session: false once Cancel() was called during the running action.
    WaitHook Hook() const;

    bool Busy() const { return m_busy; }
    bool CancelRequested() const { return m_cancel->load(); }

    // Starts the action; false (and nothing started) while another one runs.
    bool Run(Action action);
    void Cancel();

signals:
    // The action has ended; Busy() is false again. The report may be empty.
    void finished(const ActionRunner::Report& report);
    // From the worker, as the last thing it does; queued to the window's thread. Not for others.
    void workerEnded();

private:
    void OnFinished();

    std::shared_ptr<std::atomic<bool>> m_cancel = std::make_shared<std::atomic<bool>>(false);
    std::thread m_worker;
    Report m_report; // the worker's, until the window's thread has joined it
    bool m_busy = false;
};
