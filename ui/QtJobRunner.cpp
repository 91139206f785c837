/*
 * Runs one job's Run on a fresh std::thread, then a queued signal brings control back to this
 * object's thread, which joins the worker and calls Complete.
 */
#include "ui/QtJobRunner.h"

QtJobRunner::QtJobRunner(QObject* parent)
    : QObject(parent)
{
    // Queued, so OnWorkerEnded runs on this object's thread, never on the worker that emits the
    // signal.
    connect(this, &QtJobRunner::workerEnded, this, &QtJobRunner::OnWorkerEnded, Qt::QueuedConnection);
}

QtJobRunner::~QtJobRunner()
{
    if (m_worker.joinable())
        m_worker.join();
    // A queued OnWorkerEnded goes with this object, unseen; the job is dropped uncompleted.
}

void QtJobRunner::Run(std::unique_ptr<FormJob> job)
{
    m_job = std::move(job);
    FormJob* const running = m_job.get();
    m_worker = std::thread([this, running] {
        running->Run();
        emit workerEnded();
    });
}

void QtJobRunner::OnWorkerEnded()
{
    if (m_worker.joinable())
        m_worker.join();
    const std::unique_ptr<FormJob> ended = std::move(m_job);
    if (ended != nullptr)
        ended->Complete();
}
