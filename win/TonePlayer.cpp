/*
 * Keeps waiting tones as a count under a mutex; a single worker thread, started by the first Play,
 * takes them one at a time and sounds each with Beep.
 */
#include "win/TonePlayer.h"

#include <windows.h>

namespace {

constexpr DWORD kToneHz = 1000;
constexpr DWORD kToneMs = 1000;

} // namespace

TonePlayer::~TonePlayer()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    if (m_worker.joinable())
        m_worker.join();
}

void TonePlayer::Play()
{
    {
        const std::lock_guard lock(m_mutex);
        ++m_waiting;
    }
    m_changed.notify_all();
    if (!m_worker.joinable())
        m_worker = std::thread([this] { Loop(); });
}

void TonePlayer::Loop()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_stopping || m_waiting > 0; });
        if (m_stopping)
            return;
        --m_waiting;
        // Unlocked during Beep, so Play and the destructor do not wait for a sounding tone.
        lock.unlock();
        ::Beep(kToneHz, kToneMs);
        lock.lock();
    }
}
