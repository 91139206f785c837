/*
 * Both directions of the in-process line share one mutex and one condition variable. Write appends
 * to the other end's queue, while Read and Drop act on the caller's own queue. Each change that
 * can end a wait (new bytes, Wake, HangUp) notifies every waiter once the lock is released.
 */
#include "serial/MemoryLine.h"

#include <algorithm>

bool MemoryLine::Write(End from, std::span<const std::uint8_t> bytes)
{
    {
        const std::lock_guard lock(m_mutex);
        if (m_hungUp)
            return false;
        // Into names a queue by the end that reads it, so bytes from the loader land in the
        // target's queue and the other way round.
        std::deque<std::uint8_t>& into = Into(from == End::Loader ? End::Target : End::Loader).bytes;
        into.insert(into.end(), bytes.begin(), bytes.end());
    }
    m_changed.notify_all();
    return true;
}

std::size_t MemoryLine::Read(End at, std::span<std::uint8_t> buffer)
{
    const std::lock_guard lock(m_mutex);
    std::deque<std::uint8_t>& from = Into(at).bytes;
    const std::size_t count = std::min(buffer.size(), from.size());
    std::copy_n(from.begin(), count, buffer.begin());
    from.erase(from.begin(), from.begin() + static_cast<std::ptrdiff_t>(count));
    return count;
}

MemoryLine::Waited MemoryLine::Wait(End at, std::size_t count, Clock::time_point deadline)
{
    std::unique_lock lock(m_mutex);
    Direction& direction = Into(at);
    // With count 0 the first clause is false, so only the wake flag ends the wait. With count 4
    // and 3 bytes queued, the wait goes on until a fourth byte arrives or the line hangs up.
    const auto done = [&] { return (count > 0 && (direction.bytes.size() >= count || m_hungUp)) || direction.wake; };
    if (deadline == Clock::time_point::max())
        m_changed.wait(lock, done);
    else
        m_changed.wait_until(lock, deadline, done);
    Waited waited { direction.bytes.size(), m_hungUp, direction.wake };
    // The wake flag is used up by this one Wait, so the next Wait blocks again unless Wake is
    // called anew; a Wake made before Wait is kept until then.
    direction.wake = false;
    return waited;
}

void MemoryLine::Drop(End at)
{
    const std::lock_guard lock(m_mutex);
    Into(at).bytes.clear();
}

void MemoryLine::Wake(End at)
{
    {
        const std::lock_guard lock(m_mutex);
        Into(at).wake = true;
    }
    m_changed.notify_all();
}

void MemoryLine::HangUp()
{
    {
        const std::lock_guard lock(m_mutex);
        m_hungUp = true;
    }
    m_changed.notify_all();
}

bool MemoryLine::HungUp() const
{
    const std::lock_guard lock(m_mutex);
    return m_hungUp;
}
