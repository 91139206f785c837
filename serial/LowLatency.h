#pragma once
#include "serial/LatencyResult.h"

#include <string>

// Lowers a USB serial adapter's latency while it is held and puts it back on Restore or
// destruction. An adapter holds short replies back until its latency timer runs out (16 ms by
// default on FTDI chips), which would cost each record of a load a whole timer period.
//
// Two ways, the first that works:
// - the latency_timer attribute of FTDI-style adapters, found in sysfs through the terminal's
//   device number (<sysfs>/dev/char/<major>:<minor>/device/latency_timer), set to 1 ms;
// - the ASYNC_LOW_LATENCY flag through TIOCGSERIAL/TIOCSSERIAL, for drivers that honour it (read
//   back, since some drivers accept the call and ignore the flag).
class LowLatencyGuard {
public:
    LowLatencyGuard() = default;
    ~LowLatencyGuard() { Restore(); }
    LowLatencyGuard(const LowLatencyGuard&) = delete;
    LowLatencyGuard& operator=(const LowLatencyGuard&) = delete;

    // fd is an open terminal that stays open until Restore (the guard does not own it); sysfsRoot
    // is where sysfs is mounted, "/sys" on a running system. Puts back an earlier lowering first.
    LatencyResult Lower(int fd, const std::string& sysfsRoot);
    // Puts back what Lower changed and nothing else. Safe to call any number of times.
    void Restore();

private:
    enum class [[nodiscard]] Step { Done, Missing, NotPermitted };

    Step LowerLatencyTimer(const std::string& path);
    Step SetLowLatencyFlag();

    int m_fd = -1;
    std::string m_timerPath; // empty: the latency timer was not changed
    std::string m_savedTimer;
    bool m_flagSet = false;
};
