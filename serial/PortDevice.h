#pragma once
// What stands behind an open CComPort: a serial device of this machine (ComPortPosix.cpp,
// ComPortWin32.cpp) or a line inside the process (MemoryPort.h). The port keeps the state its
// callers see (lost, last error, trace); a device only moves bytes.

#include "serial/LatencyResult.h"
#include "serial/PortError.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>

// Told of every piece of bytes as it crosses the device, in the order they cross.
class PortEvents {
public:
    virtual void Received(std::span<const std::uint8_t> bytes) = 0;
    virtual void Sent(std::span<const std::uint8_t> bytes) = 0;

protected:
    ~PortEvents() = default;
};

// Why an open or a setup failed: the kind the front ends advise on, and the system's code and text.
struct DeviceFailure {
    PortError kind = PortError::None;
    int code = 0;
    std::string text;
};

class PortDevice {
public:
    // Closes the device. Never waits on the line: what is still queued for it is dropped.
    virtual ~PortDevice() = default;

    virtual bool Setup(std::uint32_t baudRate, std::uint8_t parity, std::uint8_t stopBits, DeviceFailure& failure) = 0;
    // As CComPort::Read: what is waiting at once, else up to buffer.size() bytes within timeoutMs.
    virtual std::int32_t Read(std::span<std::uint8_t> buffer, int timeoutMs, PortEvents& events) = 0;
    // As CComPort::Write: within 50 ms + 10 ms per byte, the wait for the line to take them included.
    virtual bool Write(std::span<const std::uint8_t> bytes, PortEvents& events) = 0;
    // The device went away; every later call fails at once.
    virtual bool Lost() const = 0;
    virtual LatencyResult Latency() const = 0;
};

// Opens a serial device of this machine exclusively and drops whatever it received before.
// sysfsRoot: where a USB adapter's latency setting is found (Linux).
std::unique_ptr<PortDevice> OpenSystemDevice(const std::string& path, const std::string& sysfsRoot, DeviceFailure& failure);

// A write may take this long plus so much per byte before it is given up.
inline constexpr int kWriteTimeoutBaseMs = 50;
inline constexpr int kWriteTimeoutPerByteMs = 10;
