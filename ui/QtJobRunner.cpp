#include "ui/QtJobRunner.h"

#include <QtConcurrent/QtConcurrentRun>

QtJobRunner::QtJobRunner(QObject* parent)
    : QObject(parent)
{
    connect(&m_watcher, &QFutureWatcher<void>::finished, this, &QtJobRunner::OnFinished);
}

QtJobRunner::~QtJobRunner()
{
    m_watcher.disconnect(this);
    m_watcher.waitForFinished();
}

void QtJobRunner::Run(std::unique_ptr<FormJob> job)
{
    m_job = std::move(job);
    FormJob* const running = m_job.get();
    m_watcher.setFuture(QtConcurrent::run([running] { running->Run(); }));
}

void QtJobRunner::OnFinished()
{
    const std::unique_ptr<FormJob> ended = std::move(m_job);
    if (ended != nullptr)
        ended->Complete();
}
