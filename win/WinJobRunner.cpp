#include "win/WinJobRunner.h"

namespace {

// A full message queue refuses a post for a moment; the worker tries again rather than leave the
// window waiting for a job that ended unseen.
constexpr DWORD kPostRetryMs = 10;

} // namespace

WinJobRunner::WinJobRunner(UINT endedMessage)
    : m_endedMessage(endedMessage)
{
}

WinJobRunner::~WinJobRunner()
{
    if (m_worker.joinable())
        m_worker.join();
    // A posted end goes to a window that is gone or no longer asks this runner; the job is
    // dropped uncompleted.
}

void WinJobRunner::Run(std::unique_ptr<FormJob> job)
{
    m_job = std::move(job);
    FormJob* const running = m_job.get();
    m_worker = std::thread([window = m_window, message = m_endedMessage, running] {
        running->Run();
        while (!::PostMessageW(window, message, 0, 0) && ::IsWindow(window))
            ::Sleep(kPostRetryMs);
    });
}

void WinJobRunner::OnWorkerEnded()
{
    if (m_worker.joinable())
        m_worker.join();
    const std::unique_ptr<FormJob> ended = std::move(m_job);
    if (ended != nullptr)
        ended->Complete();
}
