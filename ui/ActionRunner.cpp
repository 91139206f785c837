#include "ui/ActionRunner.h"

ActionRunner::ActionRunner(QObject* parent)
    : QObject(parent)
{
    connect(this, &ActionRunner::workerEnded, this, &ActionRunner::OnFinished, Qt::QueuedConnection);
}

ActionRunner::~ActionRunner()
{
    m_cancel->store(true);
    if (m_worker.joinable())
        m_worker.join();
    // A queued OnFinished goes with this object, unseen.
}

WaitHook ActionRunner::Hook() const
{
    return [cancel = m_cancel] { return !cancel->load(); };
}

bool ActionRunner::Run(Action action)
{
    if (m_busy)
        return false;
    m_busy = true;
    m_cancel->store(false);
    m_worker = std::thread([this, action = std::move(action)] {
        m_report = action();
        // The last thing the worker does: the window's thread joins it there.
        emit workerEnded();
    });
    return true;
}

void ActionRunner::Cancel()
{
    if (m_busy)
        m_cancel->store(true);
}

void ActionRunner::OnFinished()
{
    m_worker.join();
    const Report report = std::move(m_report);
    m_report = nullptr;
    m_busy = false;
    emit finished(report);
}
