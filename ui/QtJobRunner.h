#pragma once
#include "form/FormView.h"

#include <QObject>

#include <memory>
#include <thread>

// The form's jobs on a worker thread of their own: Run on the worker, Complete back on the
// window's thread once the worker is done. One job at a time.
//
// The worker is a plain thread that the window's thread joins before it completes the job, so
// everything the job wrote happens-before Complete reads it, by a join every checker sees (a
// thread pool would hand the result over through the toolkit's own locks instead).
class QtJobRunner : public QObject {
    Q_OBJECT
public:
    explicit QtJobRunner(QObject* parent = nullptr);
    // Waits for a running job to end and drops it without completing it: the form has been told
    // to stop it (FormLogic::Shutdown) before.
    ~QtJobRunner() override;

    void Run(std::unique_ptr<FormJob> job);

signals:
    // The worker's last act; queued to the window's thread.
    void workerEnded();

private:
    void OnWorkerEnded();

    std::unique_ptr<FormJob> m_job;
    std::thread m_worker;
};
