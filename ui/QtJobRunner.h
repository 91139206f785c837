#pragma once
#include "form/FormView.h"

#include <QFutureWatcher>
#include <QObject>

#include <memory>

// The form's jobs on the toolkit's thread pool: Run on a worker thread, Complete back on the
// window's thread once the worker is done. One job at a time.
class QtJobRunner : public QObject {
    Q_OBJECT
public:
    explicit QtJobRunner(QObject* parent = nullptr);
    // Waits for a running job to end and drops it without completing it: the form has been told
    // to stop it (FormLogic::Shutdown) before.
    ~QtJobRunner() override;

    void Run(std::unique_ptr<FormJob> job);

private:
    void OnFinished();

    std::unique_ptr<FormJob> m_job;
    QFutureWatcher<void> m_watcher;
};
