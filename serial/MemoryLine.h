#pragma once
// A serial line inside one process: a byte pipe each way between the loader's end and the
// target's end. It carries a simulated target where there is no pseudo-terminal (Windows); the
// simulated target paces it as it paces a real line. Safe to use from one thread at each end.
//
// The target end may hang up (the target stops): the loader's end then reads what is left and
// learns that the line has gone, as it would from an unplugged adapter. The loader's end closing
// and opening again does not break the line, as a device node stays when a program closes it.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <span>

class MemoryLine {
public:
    using Clock = std::chrono::steady_clock;
    enum class End { Loader, Target };

    struct Waited {
        std::size_t waiting = 0; // bytes that wait for this end
        bool hungUp = false;
        bool woken = false; // Wake(end) ended the wait
    };

    // Adds the bytes to the other end's input. False, with nothing added, once the line has hung up.
    bool Write(End from, std::span<const std::uint8_t> bytes);
    // Moves up to buffer.size() of the bytes that wait for `at` into buffer. Never waits.
    std::size_t Read(End at, std::span<std::uint8_t> buffer);
    // Waits until `count` bytes wait for `at`, the line hangs up, Wake(at) is called, or the
    // deadline passes (Clock::time_point::max(): no deadline). With count 0 only Wake(at) and the
    // deadline end the wait.
    Waited Wait(End at, std::size_t count, Clock::time_point deadline);
    // Drops every byte that waits for `at`.
    void Drop(End at);
    // Ends the current or the next Wait of `at`, from any thread.
    void Wake(End at);
    // The target has gone: nothing is carried from now on.
    void HangUp();
    bool HungUp() const;

private:
    struct Direction {
        std::deque<std::uint8_t> bytes;
        bool wake = false;
    };
    Direction& Into(End at) { return at == End::Loader ? m_toLoader : m_toTarget; }

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    Direction m_toLoader;
    Direction m_toTarget;
    bool m_hungUp = false;
};
