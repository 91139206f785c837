#include "ui/ActionRunner.h"

#include <QtConcurrent/QtConcurrentRun>

ActionRunner::ActionRunner(QObject* parent)
    : QObject(parent)
{
    connect(&m_watcher, &QFutureWatcher<Report>::finished, this, &ActionRunner::OnFinished);
}

ActionRunner::~ActionRunner()
{
    m_watcher.disconnect(this);
    m_cancel->store(true);
    m_watcher.waitForFinished();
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
    m_watcher.setFuture(QtConcurrent::run([action = std::move(action)] { return action(); }));
    return true;
}

void ActionRunner::Cancel()
{
    if (m_busy)
        m_cancel->store(true);
}

void ActionRunner::OnFinished()
{
    const Report report = m_watcher.result();
    m_busy = false;
    emit finished(report);
}
