#pragma once
#include "serial/LatencyResult.h"
#include "serial/PortDevice.h"
#include "serial/PortError.h"
#include "serial/PortTrace.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

class MemoryLine;

// The loader's one serial port: a serial device in raw mode, opened exclusively, with blocking
// reads that carry their own timeout and writes with a bounded duration. The device behind it is
// the platform's (a terminal device on Linux, a COM port on Windows) or a line inside the process.
//
// Calling order: Create, Open, Setup, then Read and Write, then Close and Destroy. Close, Destroy
// and the destructor are safe in every state, and any number of Close/Destroy/Create/Open/Setup
// cycles holds at most one device. None of them waits on the line: Close drops what the device
// has not sent yet.
//
// While the port is open, a USB serial adapter's latency is at its minimum where the platform
// lets a program change it (see LowLatency.h); Close, Destroy and the destructor put it back.
class CComPort : private PortEvents {
public:
    CComPort() = default;
    virtual ~CComPort();
    CComPort(const CComPort&) = delete;
    CComPort& operator=(const CComPort&) = delete;

    // Prepares the object for Open. Always succeeds: a device needs nothing allocated ahead.
    bool Create();
    // Opens COMn: /dev/ttyS{n-1} on Linux, \\.\COMn on Windows. False for n below 1.
    bool Open(int portNumber);
    // Opens a device path as it is. False when the device does not exist, is not a serial device
    // or is held by another open (from this process or another, root included). An open port is
    // closed first. Lowers the adapter's latency; Latency() says how that went. Not being able to
    // is no failure.
    bool Open(const std::string& devicePath);
    // Opens the loader's end of a line inside this process (a simulated target's), shown as name.
    bool Open(std::shared_ptr<MemoryLine> line, const std::string& name);
    // Raw 8-bit line at the given rate; parity 0 none, 1 odd, 2 even; stop bits 0 one, 2 two.
    // Raises DTR and RTS. True when the device took the settings (read back and checked).
    bool Setup(std::uint32_t baudRate, std::uint8_t parity, std::uint8_t stopBits);
    // Bytes already waiting come back at once (up to buffer.size()). With none waiting, waits until
    // buffer.size() bytes have come or timeoutMs has passed. Returns the number of bytes placed,
    // 0 when nothing came (also when the device has gone: see IsLost). Once some have come, it
    // waits for the rest as long as the line needs to carry them before it looks again, rather
    // than waking for every byte.
    std::int32_t Read(std::span<std::uint8_t> buffer, int timeoutMs);
    // Returns when the line has taken the bytes or 50 ms + 10 ms per byte have passed. False only
    // when the write could not be started (port not open, device gone, or an error before the
    // first byte).
    bool Write(std::span<const std::uint8_t> bytes);
    // Drops the exclusive mode, restores the device's earlier settings, purges both queues, closes.
    bool Close();
    void Destroy();

    bool IsOpen() const { return m_device != nullptr; }
    // The device went away while open (hang-up, unplugged adapter, closed pseudo-terminal master).
    // Remembered until the next Open; reads return 0 at once meanwhile.
    bool IsLost() const { return m_lost; }
    // Why the last Open or Setup failed, with the system's code behind it (errno on POSIX,
    // GetLastError on Windows) and the system's text for it.
    PortError LastError() const { return m_lastError; }
    int LastErrno() const { return m_lastErrno; }
    const std::string& LastErrorText() const { return m_lastErrorText; }
    const std::string& DevicePath() const { return m_path; }
    // When the last byte came in (the epoch of steady_clock before any).
    std::chrono::steady_clock::time_point LastReceiveTime() const { return m_lastReceive; }

    void SetTrace(PortTrace trace) { m_trace = std::move(trace); }

    // Where the adapter's settings are found on Linux: "/sys" unless a test or a simulated adapter
    // points it at a tree of its own. Takes effect at the next Open.
    void SetSysfsRoot(std::string root) { m_sysfsRoot = std::move(root); }
    // What became of the adapter's latency when the open port was opened; NotOpen while closed.
    LatencyResult Latency() const { return m_latency; }

private:
    bool Attach(std::unique_ptr<PortDevice> device, const DeviceFailure& failure);
    bool Fail(const DeviceFailure& failure);
    void Received(std::span<const std::uint8_t> bytes) override;
    void Sent(std::span<const std::uint8_t> bytes) override;

    std::unique_ptr<PortDevice> m_device;
    std::string m_path;
    bool m_lost = false;
    PortError m_lastError = PortError::None;
    int m_lastErrno = 0;
    std::string m_lastErrorText;
    std::chrono::steady_clock::time_point m_lastReceive {};
    PortTrace m_trace;
    std::string m_sysfsRoot = "/sys";
    LatencyResult m_latency = LatencyResult::NotOpen;
};
