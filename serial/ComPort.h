#pragma once
#include "serial/LowLatency.h"
#include "serial/PortError.h"
#include "serial/PortTrace.h"
#include "serial/UniqueFd.h"

#include <termios.h>

#include <chrono>
#include <cstdint>
#include <span>
#include <string>

// The loader's one serial port: a terminal device in raw mode, opened exclusively, with blocking
// reads that carry their own timeout and writes with a bounded duration.
//
// Calling order: Create, Open, Setup, then Read and Write, then Close and Destroy. Close, Destroy
// and the destructor are safe in every state, and any number of Close/Destroy/Create/Open/Setup
// cycles holds at most one descriptor.
//
// While the port is open, a USB serial adapter's latency is at its minimum (see LowLatency.h);
// Close, Destroy and the destructor put it back.
class CComPort {
public:
    CComPort() = default;
    virtual ~CComPort();
    CComPort(const CComPort&) = delete;
    CComPort& operator=(const CComPort&) = delete;

    // Prepares the object for Open. Always succeeds: a descriptor needs nothing allocated ahead.
    bool Create();
    // Opens COMn, that is /dev/ttyS{n-1}. False for n below 1.
    bool Open(int portNumber);
    // Opens a device path as it is. False when the device does not exist, is not a terminal or is
    // held by another open (from this process or another, root included). An open port is closed first.
    // Lowers the adapter's latency; Latency() says how that went. Not being able to is no failure.
    bool Open(const std::string& devicePath);
    // Raw 8-bit line at the given rate; parity 0 none, 1 odd, 2 even; stop bits 0 one, 2 two.
    // Raises DTR and RTS. True when the device took the settings (read back and checked).
    bool Setup(std::uint32_t baudRate, std::uint8_t parity, std::uint8_t stopBits);
    // Bytes already waiting come back at once (up to buffer.size()). With none waiting, waits until
    // buffer.size() bytes have come or timeoutMs has passed. Returns the number of bytes placed,
    // 0 when nothing came (also when the device has gone: see IsLost). Once some have come, it
    // waits for the rest as long as the line needs to carry them before it looks again, rather
    // than waking for every byte.
    std::int32_t Read(std::span<std::uint8_t> buffer, int timeoutMs);
    // Returns when the bytes are out or 50 ms + 10 ms per byte have passed. False only when the
    // write could not be started (port not open, device gone, or an error before the first byte).
    bool Write(std::span<const std::uint8_t> bytes);
    // Drops the exclusive mode, restores the device's earlier settings, purges both queues, closes.
    bool Close();
    void Destroy();

    bool IsOpen() const { return m_fd.Valid(); }
    // The device went away while open (hang-up, unplugged adapter, closed pseudo-terminal master).
    // Remembered until the next Open; reads return 0 at once meanwhile.
    bool IsLost() const { return m_lost; }
    // Why the last Open or Setup failed, with the errno behind it.
    PortError LastError() const { return m_lastError; }
    int LastErrno() const { return m_lastErrno; }
    const std::string& DevicePath() const { return m_path; }
    // When the last byte came in (the epoch of steady_clock before any).
    std::chrono::steady_clock::time_point LastReceiveTime() const { return m_lastReceive; }

    void SetTrace(PortTrace trace) { m_trace = std::move(trace); }

    // Where the adapter's settings are found: "/sys" unless a test or a simulated adapter points
    // it at a tree of its own. Takes effect at the next Open.
    void SetSysfsRoot(std::string root) { m_sysfsRoot = std::move(root); }
    // What became of the adapter's latency when the open port was opened; NotOpen while closed.
    LatencyResult Latency() const { return m_latency; }

private:
    enum class Readiness { Readable, TimedOut, Lost };

    Readiness WaitReadable(int timeoutMs);
    std::int32_t ReadWaiting(std::span<std::uint8_t> buffer);
    bool Fail(PortError error, int err);
    void NoteReceived(std::span<const std::uint8_t> bytes);

    UniqueFd m_fd;
    std::string m_path;
    termios m_savedSettings {};
    bool m_haveSavedSettings = false;
    bool m_lost = false;
    PortError m_lastError = PortError::None;
    int m_lastErrno = 0;
    std::chrono::steady_clock::time_point m_lastReceive {};
    std::chrono::nanoseconds m_byteTime { 0 }; // ten bits at the rate Setup set
    PortTrace m_trace;
    std::string m_sysfsRoot = "/sys";
    LatencyResult m_latency = LatencyResult::NotOpen;
    LowLatencyGuard m_lowLatency;
};
