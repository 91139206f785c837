#include "cli/Interrupt.h"

#include <atomic>
#include <csignal>
#include <initializer_list>

namespace {

// Read by the wait hooks of every load thread; a lock-free atomic is safe in a signal handler.
std::atomic<bool> g_interrupted { false };
static_assert(std::atomic<bool>::is_always_lock_free);

void OnInterrupt(int)
{
    g_interrupted.store(true);
}

} // namespace

void InstallInterruptHandler()
{
    struct sigaction action { };
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a poll in progress returns at once, and the wait hook runs next.
    action.sa_flags = 0;
    for (const int signal : { SIGINT, SIGTERM, SIGHUP, SIGQUIT })
        sigaction(signal, &action, nullptr);
    // A reader that went away (dk4xx-load | head) must not kill the load half-way: the writes to
    // standard output fail instead, and the load and its clean-up go on. A working file that grows
    // beyond the file size limit (ulimit -f) is a failed write too, like one to a full disk,
    // reported and cleaned up instead of killing the process and leaving the files behind.
    struct sigaction ignore { };
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    for (const int signal : { SIGPIPE, SIGXFSZ })
        sigaction(signal, &ignore, nullptr);
}

bool Interrupted()
{
    return g_interrupted.load();
}
