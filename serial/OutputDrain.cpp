#include "serial/OutputDrain.h"

#include <sys/ioctl.h>

#include <algorithm>
#include <thread>

bool DrainOutputUntil(int fd, std::chrono::steady_clock::time_point deadline, std::uint32_t baudRate)
{
    using namespace std::chrono;
    // Nothing is worth a wait shorter than this; a pseudo-terminal never queues at all.
    constexpr auto kShortestWait = microseconds(100);
    const std::uint32_t baud = baudRate > 0 ? baudRate : 38400;
    for (;;) {
        int queued = 0;
        // A device that cannot say what it holds has nothing to wait for.
        if (::ioctl(fd, TIOCOUTQ, &queued) != 0 || queued <= 0)
            return true;
        const auto now = steady_clock::now();
        if (now >= deadline)
            return false;
        // Ten bits a byte: start, eight data bits, stop.
        const auto lineTime = microseconds(10'000'000LL * queued / baud);
        std::this_thread::sleep_for(std::min<steady_clock::duration>(std::max<steady_clock::duration>(lineTime, kShortestWait), deadline - now));
    }
}
