/*
 * Keeps one owned PortDevice behind the port's calls. Each Open closes the old device, records the
 * path and clears the lost flag; Attach then stores the new device, or Fail records why none came.
 * Read and Write pass through to the device and copy its Lost flag after each call, so once the
 * device is lost, later calls return 0 or false without reaching it. The device reports traffic
 * back through Received and Sent, which stamp the receive time and feed the trace.
 */
#include "serial/ComPort.h"

#include "serial/MemoryPort.h"
#include "serial/PortText.h"
#include "serial/SystemError.h"

CComPort::~CComPort()
{
    Close();
}

bool CComPort::Create()
{
    return true;
}

bool CComPort::Open(int portNumber)
{
    // Numbers below 1 fail here without forming a path; any other number goes through ComPortPath
    // to the path-based Open.
    if (portNumber < 1)
        return Fail({ PortError::InvalidPort, InvalidArgumentCode(), SystemErrorText(InvalidArgumentCode()) });
    return Open(ComPortPath(portNumber));
}

bool CComPort::Open(const std::string& devicePath)
{
    Close();
    m_path = devicePath;
    // Cleared before the path is checked, so even a failed Open forgets an earlier loss.
    m_lost = false;
    if (devicePath.empty())
        return Fail({ PortError::InvalidPort, InvalidArgumentCode(), SystemErrorText(InvalidArgumentCode()) });
    DeviceFailure failure;
    std::unique_ptr<PortDevice> device = OpenSystemDevice(devicePath, m_sysfsRoot, failure);
    return Attach(std::move(device), failure);
}

bool CComPort::Open(std::shared_ptr<MemoryLine> line, const std::string& name)
{
    Close();
    m_path = name;
    m_lost = false;
    DeviceFailure failure;
    std::unique_ptr<PortDevice> device = OpenMemoryDevice(std::move(line), failure);
    return Attach(std::move(device), failure);
}

bool CComPort::Attach(std::unique_ptr<PortDevice> device, const DeviceFailure& failure)
{
    if (!device)
        return Fail(failure);
    // Latency is read before the move, while device still holds the object.
    m_latency = device->Latency();
    m_device = std::move(device);
    m_lastError = PortError::None;
    m_lastErrno = 0;
    m_lastErrorText.clear();
    return true;
}

bool CComPort::Setup(std::uint32_t baudRate, std::uint8_t parity, std::uint8_t stopBits)
{
    if (!m_device)
        return Fail({ PortError::InvalidPort, NotOpenCode(), SystemErrorText(NotOpenCode()) });
    DeviceFailure failure;
    if (!m_device->Setup(baudRate, parity, stopBits, failure))
        return Fail(failure);
    // A successful Setup clears the error an earlier failed Open or Setup left behind.
    m_lastError = PortError::None;
    m_lastErrno = 0;
    m_lastErrorText.clear();
    return true;
}

std::int32_t CComPort::Read(std::span<std::uint8_t> buffer, int timeoutMs)
{
    // An empty buffer returns 0 without calling the device, the same value a timeout gives.
    if (!m_device || m_lost || buffer.empty())
        return 0;
    // Passing *this as the events sink makes the device call Received for the bytes it delivers.
    const std::int32_t received = m_device->Read(buffer, timeoutMs, *this);
    m_lost = m_device->Lost();
    return received;
}

bool CComPort::Write(std::span<const std::uint8_t> bytes)
{
    if (!m_device || m_lost)
        return false;
    const bool written = m_device->Write(bytes, *this);
    m_lost = m_device->Lost();
    return written;
}

bool CComPort::Close()
{
    // The device puts the adapter's latency and the line's settings back as it closes.
    m_device.reset();
    // m_lost and m_path stay as they were; only the next Open resets them.
    m_latency = LatencyResult::NotOpen;
    return true;
}

void CComPort::Destroy()
{
    Close();
}

void CComPort::Received(std::span<const std::uint8_t> bytes)
{
    m_lastReceive = std::chrono::steady_clock::now();
    if (m_trace)
        m_trace(TraceDirection::Received, bytes);
}

void CComPort::Sent(std::span<const std::uint8_t> bytes)
{
    if (m_trace)
        m_trace(TraceDirection::Sent, bytes);
}

bool CComPort::Fail(const DeviceFailure& failure)
{
    // Returns false so callers can return it directly; the device, if any, is left in place.
    m_lastError = failure.kind;
    m_lastErrno = failure.code;
    m_lastErrorText = failure.text;
    return false;
}
