#pragma once
// A pseudo-terminal pair for serial tests, opened as the simulated target opens its line: the
// loader's code opens SlavePath(); the test plays the other end on the master. The pair keeps a
// slave descriptor of its own, so the line stays up while the loader reopens it, and so the test
// can read the line settings back.

#include "serial/UniqueFd.h"
#include "sim/LineOpener.h"

#include <fcntl.h>
#include <cerrno>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

class PtyPair {
public:
    PtyPair()
    {
        auto line = sim::OpenPseudoTerminal();
        if (!line)
            return;
        m_master = std::move(line->target);
        m_slave = std::move(line->slaveHold);
        m_slavePath = line->loaderPath;
    }

    bool Ok() const { return m_master.Valid() && m_slave.Valid(); }
    const std::string& SlavePath() const { return m_slavePath; }
    int SlaveFd() const { return m_slave.Get(); }
    int MasterFd() const { return m_master.Get(); }

    // What the target sends to the loader.
    void Send(std::string_view bytes) const
    {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(m_master.Get(), bytes.data() + done, bytes.size() - done);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
                continue;
            }
            pollfd pfd { m_master.Get(), POLLOUT, 0 };
            if (n < 0 && errno == EAGAIN && ::poll(&pfd, 1, 1000) > 0)
                continue;
            return;
        }
    }
    void Send(const std::vector<std::uint8_t>& bytes) const
    {
        Send(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }

    // Sends as the target and waits until the loader's side of the line holds all of it, so that
    // the loader's next read takes it at once. False when it never got there.
    bool SendWhole(std::string_view bytes) const
    {
        Send(bytes);
        return WaitUntilWaiting(bytes.size());
    }
    bool SendWhole(const std::vector<std::uint8_t>& bytes) const
    {
        return SendWhole(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }

    // Bytes sent by the target that the loader has not read yet.
    std::size_t Waiting() const
    {
        int waiting = 0;
        return ::ioctl(m_slave.Get(), FIONREAD, &waiting) == 0 ? static_cast<std::size_t>(waiting) : 0;
    }

    // Waits until at least count bytes wait on the loader's side.
    bool WaitUntilWaiting(std::size_t count) const
    {
        return LookUntil([this, count] { return Waiting() >= count; });
    }
    // Waits until the loader has read everything the target sent.
    bool WaitUntilTaken() const
    {
        return LookUntil([this] { return Waiting() == 0; });
    }

    // What the loader sent: up to count bytes, waiting at most timeoutMs in all.
    std::vector<std::uint8_t> Receive(std::size_t count, int timeoutMs) const
    {
        std::vector<std::uint8_t> bytes;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (bytes.size() < count) {
            const auto left
                = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                      .count();
            if (left <= 0)
                break;
            pollfd pfd { m_master.Get(), POLLIN, 0 };
            if (::poll(&pfd, 1, static_cast<int>(left)) <= 0 || !(pfd.revents & POLLIN))
                break;
            std::uint8_t chunk[256];
            const ssize_t n = ::read(m_master.Get(), chunk, std::min(sizeof chunk, count - bytes.size()));
            if (n <= 0)
                break;
            bytes.insert(bytes.end(), chunk, chunk + n);
        }
        return bytes;
    }

    // The far end goes away: the loader's side sees a hang-up.
    void HangUp()
    {
        m_slave.Reset();
        m_master.Reset();
    }

private:
    // The line gives no event for a count of bytes: this looks every millisecond, for 5 s at most.
    template <typename Condition> static bool LookUntil(Condition done)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!done()) {
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    UniqueFd m_master;
    UniqueFd m_slave;
    std::string m_slavePath;
};
