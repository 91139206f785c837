/*
 * Drives the target's line as a file descriptor: non-blocking reads and writes that retry
 * interrupted calls and tell "nothing yet" apart from a broken line, and a wait built on ppoll
 * over the line and a wake event. Wake, called from another thread, signals the event; the Wait in
 * progress, or the next one, drains it and reports woken.
 */
#include "sim/PtyLine.h"

#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

namespace sim {

PtyLine::PtyLine(OpenedLine line, WakeEvent wake)
    : line_(std::move(line))
    , wake_(std::move(wake))
{
}

PtyLine::~PtyLine()
{
    line_.target.Reset();
}

TargetLine::Transfer PtyLine::Read(std::span<std::uint8_t> into)
{
    for (;;) {
        const ssize_t got = ::read(line_.target.Get(), into.data(), into.size());
        if (got > 0)
            return { static_cast<std::size_t>(got), false };
        if (got < 0 && errno == EINTR)
            continue;
        // A raw tty with VMIN=0 answers "nothing yet" with 0, a pty master with EAGAIN.
        return { 0, got < 0 && errno != EAGAIN && errno != EWOULDBLOCK };
    }
}

TargetLine::Transfer PtyLine::Write(std::span<const std::uint8_t> bytes)
{
    for (;;) {
        const ssize_t put = ::write(line_.target.Get(), bytes.data(), bytes.size());
        if (put > 0)
            return { static_cast<std::size_t>(put), false };
        if (put < 0 && errno == EINTR)
            continue;
        // Would-block gives 0 bytes and no break, so the caller waits for writable; any other
        // error, or a write of nothing, counts as broken.
        return { 0, !(put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) };
    }
}

TargetLine::Events PtyLine::Wait(bool forRead, bool forWrite, Clock::time_point deadline)
{
    const short lineEvents = static_cast<short>((forRead ? POLLIN : 0) | (forWrite ? POLLOUT : 0));
    // A negative descriptor is skipped by poll, which keeps a broken line from spinning.
    std::array<pollfd, 2> fds { { { lineEvents != 0 ? line_.target.Get() : -1, lineEvents, 0 },
        { wake_.Fd(), POLLIN, 0 } } };
    timespec timeout {};
    timespec* timeoutPtr = nullptr;
    // time_point::max() means no deadline: a null timeout makes ppoll wait for an event alone.
    if (deadline != Clock::time_point::max()) {
        // A deadline already passed gives a zero timeout, so ppoll only looks; 1.5 ms left becomes
        // 0 s and 1500000 ns.
        const auto left = std::max(Clock::duration::zero(), deadline - Clock::now());
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
        timeout.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
        timeout.tv_nsec = static_cast<long>(ns % 1'000'000'000);
        timeoutPtr = &timeout;
    }
    // A timeout and a failed ppoll both give no events at all.
    if (::ppoll(fds.data(), fds.size(), timeoutPtr, nullptr) <= 0)
        return {};
    Events events;
    if (fds[1].revents != 0) {
        // Drained before returning, so the next Wait does not see the same wake-up again.
        wake_.Drain();
        events.woken = true;
    }
    events.readable = (fds[0].revents & POLLIN) != 0;
    events.writable = (fds[0].revents & POLLOUT) != 0;
    events.hungUp = (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0;
    return events;
}

void PtyLine::Wake()
{
    wake_.Signal();
}

} // namespace sim
