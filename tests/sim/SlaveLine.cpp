/*
 * Reads and writes the loader's end of the simulator's pseudo-terminal with deadlines. The
 * descriptor is non-blocking, so every operation waits with poll and never blocks in read or
 * write. ReadSome does one poll and one read; Read, ReadThrough and Collect loop over it until
 * they have their count, see their marker or run out of time, and return whatever they got.
 */
#include "SlaveLine.h"

#include "sim/LineOpener.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>

namespace simtest {
namespace {

using Clock = std::chrono::steady_clock;

// poll treats a negative timeout as an infinite wait, so a deadline that has passed becomes 0 and
// poll only checks the line.
int MsLeft(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

} // namespace

// O_NOCTTY keeps the pseudo-terminal from becoming this process's controlling terminal. O_NONBLOCK
// lets the reads and writes rely on poll.
SlaveLine::SlaveLine(const std::string& path, bool makeRaw)
    : fd_(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC))
{
    // A line that cannot be made raw is given up.
    if (fd_.Valid() && makeRaw && !sim::MakeRaw(fd_.Get()))
        fd_.Reset();
}

bool SlaveLine::Write(std::string_view bytes)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(kReplyTimeoutMs);
    while (!bytes.empty()) {
        const ssize_t put = ::write(fd_.Get(), bytes.data(), bytes.size());
        if (put > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(put));
            continue;
        }
        // EAGAIN and EINTR, and a write of zero bytes, lead to a wait for room. Any other error
        // fails at once.
        if (put < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        pollfd fd { fd_.Get(), POLLOUT, 0 };
        // A poll that returns early before the deadline just retries the write, and the call gives
        // up only once the deadline has passed.
        if (::poll(&fd, 1, MsLeft(deadline)) <= 0 && Clock::now() >= deadline)
            return false;
    }
    return true;
}

bool SlaveLine::ReadSome(Bytes& into, std::size_t max, int waitMs)
{
    pollfd fd { fd_.Get(), POLLIN, 0 };
    // A hang-up without data, a timeout or a poll error all end the caller's loop.
    if (::poll(&fd, 1, waitMs) <= 0 || (fd.revents & POLLIN) == 0)
        return false;
    std::array<char, 512> buffer {};
    const ssize_t got = ::read(fd_.Get(), buffer.data(), std::min(buffer.size(), max));
    // An interrupted or empty non-blocking read counts as progress with no bytes, so the caller
    // polls again.
    if (got < 0 && (errno == EAGAIN || errno == EINTR))
        return true;
    if (got <= 0)
        return false;
    into.append(buffer.data(), static_cast<std::size_t>(got));
    return true;
}

Bytes SlaveLine::Read(std::size_t count, int timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    Bytes got;
    // The call may return fewer than count bytes when the deadline passes or the line closes.
    while (got.size() < count && ReadSome(got, count - got.size(), MsLeft(deadline))) { }
    return got;
}

Bytes SlaveLine::ReadThrough(std::string_view marker, int timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    Bytes got;
    // One byte at a time so that nothing after the marker is taken from the line.
    while (!got.ends_with(marker) && ReadSome(got, 1, MsLeft(deadline))) { }
    return got;
}

Bytes SlaveLine::Collect(int windowMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(windowMs);
    Bytes got;
    while (Clock::now() < deadline)
        ReadSome(got, 512, MsLeft(deadline));
    return got;
}

} // namespace simtest
