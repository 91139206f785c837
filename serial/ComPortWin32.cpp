// The serial device of Windows: a COM port opened exclusively, with overlapped reads and writes
// whose length the port's timeouts bound.
#include "serial/ComPortWin32.h"

#include "serial/PortDevice.h"
#include "serial/PortListWin32.h"
#include "serial/SystemError.h"
#include "serial/Win32Handle.h"
#include "serial/Win32Text.h"

#include <windows.h>

#include <algorithm>
#include <chrono>

namespace {

// Sizes asked of the driver for its input and output queues: they hold the target's echoes and
// the read-back stream between two reads.
constexpr DWORD kQueueBytes = 4096;
constexpr DWORD kPurgeAll = PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR;
// The driver ends every transfer at its timeout; a driver that does not is cancelled this much
// later, so that no read or write can hold the caller beyond its own bound.
constexpr DWORD kDriverGraceMs = 1000;
// A read waits in pieces of at most this long, so that the port's timeouts stay as they are from
// one read to the next: handing them over costs more than a byte time (a call into Wine's server,
// or into the driver), and the callers alternate between 100 ms and 5 s.
constexpr int kReadPieceMs = 100;

DeviceFailure Failure(PortError kind, DWORD error)
{
    return { kind, static_cast<int>(error), SystemErrorText(static_cast<int>(error)) };
}

// What a transfer did: how many bytes crossed, and whether the system reported an error.
struct Transfer {
    DWORD count = 0;
    bool started = false;
    bool failed = false; // the system reported an error (not the transfer's own time running out)
};

class CommDevice final : public PortDevice {
public:
    CommDevice(UniqueHandle port, UniqueHandle readEvent, UniqueHandle writeEvent, const DCB& saved,
        LatencyResult latency)
        : m_port(std::move(port))
        , m_readEvent(std::move(readEvent))
        , m_writeEvent(std::move(writeEvent))
        , m_saved(saved)
        , m_latency(latency)
    {
    }

    ~CommDevice() override
    {
        if (!m_lost) {
            // What the line has not taken yet is dropped, so that closing has nothing to wait for.
            ::PurgeComm(m_port.Get(), kPurgeAll);
            ::SetCommState(m_port.Get(), &m_saved);
        }
    }

    CommDevice(const CommDevice&) = delete;
    CommDevice& operator=(const CommDevice&) = delete;

    bool SetTimeouts(DWORD readConstantMs);
    bool Setup(std::uint32_t baudRate, std::uint8_t parity, std::uint8_t stopBits, DeviceFailure& failure) override;
    std::int32_t Read(std::span<std::uint8_t> buffer, int timeoutMs, PortEvents& events) override;
    bool Write(std::span<const std::uint8_t> bytes, PortEvents& events) override;
    bool Lost() const override { return m_lost; }
    LatencyResult Latency() const override { return m_latency; }

private:
    // Bytes waiting in the driver's input queue; notes a device that has gone.
    DWORD Waiting();
    Transfer Run(bool read, void* data, DWORD count, DWORD boundMs);
    void Note(DWORD error);

    UniqueHandle m_port;
    UniqueHandle m_readEvent;
    UniqueHandle m_writeEvent;
    DCB m_saved;
    COMMTIMEOUTS m_timeouts {};
    bool m_haveTimeouts = false;
    bool m_lost = false;
    LatencyResult m_latency;
};

bool CommDevice::SetTimeouts(DWORD readConstantMs)
{
    // A read returns when all it asked for has come or the constant has passed, whichever is
    // first. Bytes already waiting are asked for alone (see Read), so such a read returns at once.
    // A write may take 50 ms plus 10 ms per byte.
    if (m_haveTimeouts && m_timeouts.ReadTotalTimeoutConstant == readConstantMs)
        return true;
    COMMTIMEOUTS timeouts {};
    timeouts.ReadIntervalTimeout = 0;
    timeouts.ReadTotalTimeoutMultiplier = 0;
    timeouts.ReadTotalTimeoutConstant = readConstantMs;
    timeouts.WriteTotalTimeoutMultiplier = kWriteTimeoutPerByteMs;
    timeouts.WriteTotalTimeoutConstant = kWriteTimeoutBaseMs;
    if (!::SetCommTimeouts(m_port.Get(), &timeouts)) {
        Note(::GetLastError());
        return false;
    }
    m_timeouts = timeouts;
    m_haveTimeouts = true;
    return true;
}

bool CommDevice::Setup(std::uint32_t baudRate, std::uint8_t parity, std::uint8_t stopBits, DeviceFailure& failure)
{
    if (parity > 2 || (stopBits != 0 && stopBits != 2)) {
        failure = Failure(PortError::Unsupported, ERROR_INVALID_PARAMETER);
        return false;
    }
    DCB dcb {};
    dcb.DCBlength = sizeof dcb;
    if (!::GetCommState(m_port.Get(), &dcb)) {
        const DWORD error = ::GetLastError();
        Note(error);
        failure = Failure(PortError::Other, error);
        return false;
    }
    // Binary, 8 data bits, DTR and RTS raised, and nothing that could hold, change or drop a byte:
    // no flow control of either kind, no abort on a line error, no replacement of bad or NUL bytes.
    dcb.BaudRate = baudRate;
    dcb.ByteSize = 8;
    dcb.Parity = parity; // NOPARITY, ODDPARITY, EVENPARITY
    dcb.StopBits = stopBits; // ONESTOPBIT, TWOSTOPBITS
    dcb.fBinary = TRUE;
    dcb.fParity = parity != 0;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fTXContinueOnXoff = TRUE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    dcb.fAbortOnError = FALSE;
    if (!::SetCommState(m_port.Get(), &dcb)) {
        const DWORD error = ::GetLastError();
        Note(error);
        failure = Failure(error == ERROR_INVALID_PARAMETER ? PortError::Unsupported : PortError::Other, error);
        return false;
    }
    // A driver may take the call and leave a setting as it was: read back to be sure all took.
    DCB actual {};
    actual.DCBlength = sizeof actual;
    if (!::GetCommState(m_port.Get(), &actual) || actual.BaudRate != baudRate || actual.ByteSize != 8
        || actual.Parity != parity || actual.StopBits != stopBits || !actual.fBinary || actual.fOutxCtsFlow
        || actual.fOutxDsrFlow || actual.fOutX || actual.fInX || actual.fErrorChar || actual.fNull
        || actual.fAbortOnError || actual.fDtrControl != DTR_CONTROL_ENABLE
        || actual.fRtsControl != RTS_CONTROL_ENABLE) {
        failure = Failure(PortError::Unsupported, ERROR_INVALID_PARAMETER);
        return false;
    }
    return true;
}

DWORD CommDevice::Waiting()
{
    DWORD errors = 0;
    COMSTAT status {};
    // Also clears a line error (overrun, framing), which would otherwise stop the next transfer.
    if (!::ClearCommError(m_port.Get(), &errors, &status)) {
        Note(::GetLastError());
        return 0;
    }
    return status.cbInQue;
}

std::int32_t CommDevice::Read(std::span<std::uint8_t> buffer, int timeoutMs, PortEvents& events)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    const DWORD waiting = Waiting();
    if (m_lost)
        return 0;
    // What is waiting comes back at once: the driver has all of it, whatever the timeout.
    if (waiting > 0) {
        const DWORD count = std::min<DWORD>(waiting, static_cast<DWORD>(buffer.size()));
        if (!m_haveTimeouts && !SetTimeouts(1))
            return 0;
        const Transfer read = Run(true, buffer.data(), count, m_timeouts.ReadTotalTimeoutConstant);
        if (read.count > 0)
            events.Received(buffer.first(read.count));
        return static_cast<std::int32_t>(read.count);
    }
    // Otherwise the read waits for the whole count, up to its one deadline.
    std::size_t received = 0;
    while (received < buffer.size() && !m_lost) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            break;
        // Never 0: with all three read timeouts 0 a read would wait without end.
        const DWORD pieceMs = static_cast<DWORD>(std::min<long long>(left, kReadPieceMs));
        if (!SetTimeouts(pieceMs))
            break;
        const Transfer read
            = Run(true, buffer.data() + received, static_cast<DWORD>(buffer.size() - received), pieceMs);
        if (read.count > 0)
            events.Received(buffer.subspan(received, read.count));
        received += read.count;
        if (read.failed)
            break;
    }
    return static_cast<std::int32_t>(received);
}

bool CommDevice::Write(std::span<const std::uint8_t> bytes, PortEvents& events)
{
    if (bytes.empty())
        return true;
    const DWORD boundMs = kWriteTimeoutBaseMs + kWriteTimeoutPerByteMs * static_cast<DWORD>(bytes.size());
    const Transfer written = Run(false, const_cast<std::uint8_t*>(bytes.data()), static_cast<DWORD>(bytes.size()), boundMs);
    if (written.count > 0)
        events.Sent(bytes.first(written.count));
    // A write cut short by its timeout counts as done: the echo check will notice.
    return written.started && (written.count > 0 || !written.failed);
}

Transfer CommDevice::Run(bool read, void* data, DWORD count, DWORD boundMs)
{
    // ReadFile and WriteFile reset the event themselves as the transfer begins.
    OVERLAPPED overlapped {};
    overlapped.hEvent = read ? m_readEvent.Get() : m_writeEvent.Get();
    Transfer transfer;
    const BOOL done = read ? ::ReadFile(m_port.Get(), data, count, &transfer.count, &overlapped)
                           : ::WriteFile(m_port.Get(), data, count, &transfer.count, &overlapped);
    if (done) {
        transfer.started = true;
        return transfer;
    }
    if (::GetLastError() != ERROR_IO_PENDING) {
        Note(::GetLastError());
        transfer.failed = true;
        transfer.count = 0;
        ::ClearCommError(m_port.Get(), nullptr, nullptr);
        return transfer;
    }
    transfer.started = true;
    // One call that waits and collects: under Wine every wait is a call into its server, and a
    // record's exchange has three transfers.
    if (::GetOverlappedResultEx(m_port.Get(), &overlapped, &transfer.count, boundMs + kDriverGraceMs, FALSE))
        return transfer;
    DWORD error = ::GetLastError();
    bool cancelled = false;
    if (error == WAIT_TIMEOUT || error == ERROR_IO_INCOMPLETE) {
        ::CancelIoEx(m_port.Get(), &overlapped);
        cancelled = true;
        error = ::GetOverlappedResult(m_port.Get(), &overlapped, &transfer.count, TRUE) ? ERROR_SUCCESS
                                                                                        : ::GetLastError();
    }
    // A transfer whose own time runs out ends with what crossed by then: no failure.
    if (error != ERROR_SUCCESS && !IsTransferTimeout(error)) {
        // Our own cancel ends the transfer with "aborted"; that is its bound, not a failure.
        if (!(cancelled && error == ERROR_OPERATION_ABORTED)) {
            Note(error);
            transfer.failed = true;
        }
        ::ClearCommError(m_port.Get(), nullptr, nullptr);
    }
    return transfer;
}

void CommDevice::Note(DWORD error)
{
    if (IsDeviceGoneError(error))
        m_lost = true;
}

} // namespace

PortError PortOpenErrorKind(unsigned long error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_BAD_UNIT: return PortError::NoSuchDevice;
    // Windows answers the open of a port that another program holds with "Access is denied":
    // in use, or not permitted, it cannot tell which.
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_BUSY: return PortError::Busy;
    case ERROR_INVALID_NAME: return PortError::InvalidPort;
    default: return PortError::Other;
    }
}

bool IsTransferTimeout(unsigned long error)
{
    // Windows' serial drivers end a transfer at its timeout with success; Wine's ends it with
    // ERROR_TIMEOUT, and some USB serial drivers with ERROR_SEM_TIMEOUT.
    return error == ERROR_TIMEOUT || error == ERROR_SEM_TIMEOUT;
}

bool IsDeviceGoneError(unsigned long error)
{
    switch (error) {
    // An unplugged USB adapter fails every call with one of these.
    case ERROR_ACCESS_DENIED:
    case ERROR_BAD_COMMAND:
    case ERROR_DEVICE_REMOVED:
    case ERROR_OPERATION_ABORTED:
    case ERROR_GEN_FAILURE:
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_INVALID_HANDLE:
    // A line whose other end has gone: Wine's answer when the pseudo-terminal behind a COM port
    // closes, and a device's that is no longer ready.
    case ERROR_NOT_READY: return true;
    default: return false;
    }
}

std::unique_ptr<PortDevice> OpenSystemDevice(const std::string& path, const std::string&, DeviceFailure& failure)
{
    // Share mode 0: exclusive, no other open of the port while this one lasts.
    UniqueHandle port(::CreateFileW(WideFromUtf8(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
        OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr));
    if (!port.Valid()) {
        const DWORD error = ::GetLastError();
        failure = Failure(PortOpenErrorKind(error), error);
        return nullptr;
    }
    DCB saved {};
    saved.DCBlength = sizeof saved;
    if (::GetFileType(port.Get()) != FILE_TYPE_CHAR || !::GetCommState(port.Get(), &saved)) {
        failure = Failure(PortError::NotATerminal, ERROR_INVALID_FUNCTION);
        return nullptr;
    }
    // Each transfer has an event of its own, made here so that a failure is an open failure.
    UniqueHandle readEvent(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    UniqueHandle writeEvent(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!readEvent.Valid() || !writeEvent.Valid()) {
        failure = Failure(PortError::Other, ::GetLastError());
        return nullptr;
    }
    ::SetupComm(port.Get(), kQueueBytes, kQueueBytes);
    // Whatever came or was queued before this open is not the target's answer to anything.
    ::PurgeComm(port.Get(), kPurgeAll);
    // The port's timeouts are whatever the last program left; none of its reads may go unbounded.
    const std::string name = path.substr(path.find_last_of('\\') + 1);
    const std::optional<ComPortDevice> device = ComPortDeviceNamed(name);
    auto opened = std::make_unique<CommDevice>(std::move(port), std::move(readEvent), std::move(writeEvent), saved,
        device ? AdapterLatencyOf(*device) : LatencyResult::NotAnAdapter);
    if (!opened->SetTimeouts(1)) {
        failure = Failure(PortError::Other, ::GetLastError());
        return nullptr;
    }
    return opened;
}
