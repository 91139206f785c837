// The serial device of a POSIX system: a terminal device in raw mode, opened exclusively.
#include "serial/LowLatency.h"
#include "serial/OutputDrain.h"
#include "serial/PortDevice.h"
#include "serial/SystemError.h"
#include "serial/UniqueFd.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

int MillisecondsUntil(Clock::time_point deadline)
{
    // Rounded up: a wait of less than a millisecond still waits, instead of spinning on poll(0).
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0)
        return 0;
    return static_cast<int>(left);
}

PortError ErrorFromErrno(int err)
{
    switch (err) {
    case ENOENT:
    case ENODEV:
    case ENXIO: return PortError::NoSuchDevice;
    case EACCES:
    case EPERM: return PortError::PermissionDenied;
    case EBUSY:
    case EWOULDBLOCK: return PortError::Busy;
    case ENOTTY: return PortError::NotATerminal;
    default: return PortError::Other;
    }
}

DeviceFailure Failure(PortError kind, int err)
{
    return { kind, err, SystemErrorText(err) };
}

bool SpeedFromBaud(std::uint32_t baud, speed_t& speed)
{
    switch (baud) {
    case 1200: speed = B1200; return true;
    case 2400: speed = B2400; return true;
    case 4800: speed = B4800; return true;
    case 9600: speed = B9600; return true;
    case 19200: speed = B19200; return true;
    case 38400: speed = B38400; return true;
    case 57600: speed = B57600; return true;
    case 115200: speed = B115200; return true;
    default: return false;
    }
}

// Raw mode that passes all 256 byte values both ways: glibc's cfmakeraw leaves flow control and
// some parity bits alone, so they are cleared here explicitly.
termios RawSettings(termios settings, speed_t speed, std::uint8_t parity, std::uint8_t stopBits)
{
    cfmakeraw(&settings);
    settings.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK | PARMRK | ISTRIP | IGNBRK | BRKINT | ICRNL | INLCR | IGNCR);
    settings.c_oflag &= ~OPOST;
    settings.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    settings.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    settings.c_cflag |= CS8 | CLOCAL | CREAD;
    if (parity == 1)
        settings.c_cflag |= PARENB | PARODD;
    if (parity == 2)
        settings.c_cflag |= PARENB;
    if (stopBits == 2)
        settings.c_cflag |= CSTOPB;
    settings.c_cc[VMIN] = 0;
    settings.c_cc[VTIME] = 0;
    cfsetispeed(&settings, speed);
    cfsetospeed(&settings, speed);
    return settings;
}

bool SameLineSettings(const termios& wanted, const termios& actual)
{
    constexpr tcflag_t cflagMask = CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS;
    constexpr tcflag_t iflagMask = IXON | IXOFF | IXANY | PARMRK | ISTRIP | ICRNL | INLCR | IGNCR;
    constexpr tcflag_t lflagMask = ECHO | ICANON | ISIG | IEXTEN;
    return (wanted.c_cflag & cflagMask) == (actual.c_cflag & cflagMask)
        && (wanted.c_iflag & iflagMask) == (actual.c_iflag & iflagMask)
        && (wanted.c_lflag & lflagMask) == (actual.c_lflag & lflagMask)
        && (wanted.c_oflag & OPOST) == (actual.c_oflag & OPOST) && cfgetospeed(&wanted) == cfgetospeed(&actual);
}

class TerminalDevice final : public PortDevice {
public:
    TerminalDevice(UniqueFd fd, const std::string& sysfsRoot)
        : m_fd(std::move(fd))
    {
        m_haveSavedSettings = ::tcgetattr(m_fd.Get(), &m_savedSettings) == 0;
        ::tcflush(m_fd.Get(), TCIOFLUSH);
        m_latency = m_lowLatency.Lower(m_fd.Get(), sysfsRoot);
    }

    ~TerminalDevice() override
    {
        // While the descriptor is still open: the low-latency flag is put back through it.
        m_lowLatency.Restore();
        if (!m_lost) {
            ::ioctl(m_fd.Get(), TIOCNXCL);
            // What the line has not taken yet is dropped, so that closing has nothing to wait for.
            ::tcflush(m_fd.Get(), TCIOFLUSH);
            if (m_haveSavedSettings)
                ::tcsetattr(m_fd.Get(), TCSANOW, &m_savedSettings);
        }
        // Closing releases the lock.
    }

    TerminalDevice(const TerminalDevice&) = delete;
    TerminalDevice& operator=(const TerminalDevice&) = delete;

    bool Setup(std::uint32_t baudRate, std::uint8_t parity, std::uint8_t stopBits, DeviceFailure& failure) override;
    std::int32_t Read(std::span<std::uint8_t> buffer, int timeoutMs, PortEvents& events) override;
    bool Write(std::span<const std::uint8_t> bytes, PortEvents& events) override;
    bool Lost() const override { return m_lost; }
    LatencyResult Latency() const override { return m_latency; }

private:
    enum class Readiness { Readable, TimedOut, Lost };

    Readiness WaitReadable(int timeoutMs);
    std::int32_t ReadWaiting(std::span<std::uint8_t> buffer, PortEvents& events);

    UniqueFd m_fd;
    termios m_savedSettings {};
    bool m_haveSavedSettings = false;
    bool m_lost = false;
    std::uint32_t m_baudRate = 38400;
    LatencyResult m_latency = LatencyResult::NotAnAdapter;
    LowLatencyGuard m_lowLatency;
};

bool TerminalDevice::Setup(std::uint32_t baudRate, std::uint8_t parity, std::uint8_t stopBits, DeviceFailure& failure)
{
    speed_t speed {};
    if (!SpeedFromBaud(baudRate, speed) || parity > 2 || (stopBits != 0 && stopBits != 2)) {
        failure = Failure(PortError::Unsupported, EINVAL);
        return false;
    }
    termios current {};
    if (::tcgetattr(m_fd.Get(), &current) != 0) {
        failure = Failure(ErrorFromErrno(errno), errno);
        return false;
    }
    const termios wanted = RawSettings(current, speed, parity, stopBits);
    if (::tcsetattr(m_fd.Get(), TCSANOW, &wanted) != 0) {
        failure = Failure(ErrorFromErrno(errno), errno);
        return false;
    }
    // tcsetattr succeeds when any one change took effect: read back to be sure all did.
    termios actual {};
    if (::tcgetattr(m_fd.Get(), &actual) != 0 || !SameLineSettings(wanted, actual)) {
        failure = Failure(PortError::Unsupported, EINVAL);
        return false;
    }
    // Pseudo-terminals have no modem lines; a real port raises DTR and RTS here.
    int lines = TIOCM_DTR | TIOCM_RTS;
    ::ioctl(m_fd.Get(), TIOCMBIS, &lines);
    m_baudRate = baudRate;
    return true;
}

std::int32_t TerminalDevice::Read(std::span<std::uint8_t> buffer, int timeoutMs, PortEvents& events)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs > 0 ? timeoutMs : 0);
    std::int32_t received = ReadWaiting(buffer, events);
    if (received > 0 || m_lost)
        return received;
    // One deadline for the whole read: partial arrivals do not restart it.
    while (static_cast<std::size_t>(received) < buffer.size()) {
        if (WaitReadable(MillisecondsUntil(deadline)) != Readiness::Readable)
            break;
        const std::int32_t more = ReadWaiting(buffer.subspan(static_cast<std::size_t>(received)), events);
        if (m_lost)
            break;
        received += more;
        if (MillisecondsUntil(deadline) == 0 && more == 0)
            break;
        // A wake-up for every byte costs three system calls, and the rest cannot come faster than
        // the line carries it: the next look waits until all but the last byte can be there. The
        // wait for the last byte wakes as it comes, so a late wake-up from the sleep costs nothing.
        const auto missing = static_cast<std::int64_t>(buffer.size()) - received;
        if (more > 0 && missing > 1) {
            // Start, eight data bits and a stop bit: ten bit times a byte.
            const auto byteTime = std::chrono::nanoseconds(10'000'000'000LL / m_baudRate);
            const auto rest = std::chrono::duration_cast<Clock::duration>(byteTime * (missing - 1));
            std::this_thread::sleep_until(std::min(deadline, Clock::now() + rest));
        }
    }
    return received;
}

bool TerminalDevice::Write(std::span<const std::uint8_t> bytes, PortEvents& events)
{
    const int budgetMs = kWriteTimeoutBaseMs + kWriteTimeoutPerByteMs * static_cast<int>(bytes.size());
    const auto deadline = Clock::now() + std::chrono::milliseconds(budgetMs);
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(m_fd.Get(), bytes.data() + written, bytes.size() - written);
        if (n > 0) {
            events.Sent(bytes.subspan(written, static_cast<std::size_t>(n)));
            written += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN) {
            if (errno == EIO || errno == ENXIO || errno == ENODEV)
                m_lost = true;
            return written > 0;
        }
        const int left = MillisecondsUntil(deadline);
        if (left == 0)
            return true; // cut short by the write timeout; the echo check will notice
        pollfd pfd { m_fd.Get(), POLLOUT, 0 };
        const int ready = ::poll(&pfd, 1, left);
        if (ready > 0 && (pfd.revents & (POLLHUP | POLLERR | POLLNVAL))) {
            m_lost = true;
            return written > 0;
        }
    }
    // The same deadline bounds the wait for the line to take the bytes: a device that stopped
    // taking them must not hold the caller, nor a window that is being closed, for longer.
    DrainOutputUntil(m_fd.Get(), deadline, m_baudRate);
    return true;
}

TerminalDevice::Readiness TerminalDevice::WaitReadable(int timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        pollfd pfd { m_fd.Get(), POLLIN, 0 };
        const int ready = ::poll(&pfd, 1, MillisecondsUntil(deadline));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0) {
            m_lost = true;
            return Readiness::Lost;
        }
        if (ready == 0)
            return Readiness::TimedOut;
        if (pfd.revents & POLLIN)
            return Readiness::Readable;
        // Hang-up or error with nothing to read: the device is gone, and a quiet line it is not.
        m_lost = true;
        return Readiness::Lost;
    }
}

std::int32_t TerminalDevice::ReadWaiting(std::span<std::uint8_t> buffer, PortEvents& events)
{
    if (WaitReadable(0) != Readiness::Readable)
        return 0;
    for (;;) {
        const ssize_t n = ::read(m_fd.Get(), buffer.data(), buffer.size());
        if (n > 0) {
            events.Received(buffer.first(static_cast<std::size_t>(n)));
            return static_cast<std::int32_t>(n);
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN)
            return 0;
        // Readable but nothing to read (0) or an I/O error: the other end has gone.
        m_lost = true;
        return 0;
    }
}

} // namespace

std::unique_ptr<PortDevice> OpenSystemDevice(const std::string& path, const std::string& sysfsRoot, DeviceFailure& failure)
{
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.Valid()) {
        failure = Failure(ErrorFromErrno(errno), errno);
        return nullptr;
    }
    if (!::isatty(fd.Get())) {
        failure = Failure(PortError::NotATerminal, ENOTTY);
        return nullptr;
    }
    // TIOCEXCL keeps other users out, but root passes it; the lock keeps out every other open
    // that asks for it, root included.
    if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
        failure = Failure(PortError::Busy, errno);
        return nullptr;
    }
    if (::ioctl(fd.Get(), TIOCEXCL) != 0) {
        failure = Failure(ErrorFromErrno(errno), errno);
        return nullptr;
    }
    return std::make_unique<TerminalDevice>(std::move(fd), sysfsRoot);
}
