#include "cli/Interrupt.h"

#include <windows.h>

#include <atomic>

namespace {

// Read by the wait hooks of every load thread; the console runs the handler on a thread of its own.
std::atomic<bool> g_interrupted { false };

// Windows ends the process once the handler of a closing console returns (and after five
// seconds whatever it does): this one holds that thread while the load ends and cleans up, and
// the process then ends from main as after Ctrl-C.
constexpr DWORD kCleanUpWaitMs = 4500;

BOOL WINAPI OnConsoleEvent(DWORD event)
{
    g_interrupted.store(true);
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT: return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT: ::Sleep(kCleanUpWaitMs); return TRUE;
    default: return FALSE;
    }
}

} // namespace

void InstallInterruptHandler()
{
    ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

bool Interrupted()
{
    return g_interrupted.load();
}
