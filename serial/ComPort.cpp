#include "serial/ComPort.h"

#include "serial/PortText.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// A write may take this long plus so much per byte before it is given up.
constexpr int kWriteTimeoutBaseMs = 50;
constexpr int kWriteTimeoutPerByteMs = 10;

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

} // namespace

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
    if (portNumber < 1)
        return Fail(PortError::InvalidPort, EINVAL);
    return Open(PortPathFromNumber(portNumber));
}

bool CComPort::Open(const std::string& devicePath)
{
    Close();
    m_path = devicePath;
    m_lost = false;
    if (devicePath.empty())
        return Fail(PortError::InvalidPort, EINVAL);

    UniqueFd fd(::open(devicePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.Valid())
        return Fail(ErrorFromErrno(errno), errno);
    if (!::isatty(fd.Get()))
        return Fail(PortError::NotATerminal, ENOTTY);
    // TIOCEXCL keeps other users out, but root passes it; the lock keeps out every other open
    // that asks for it, root included.
    if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0)
        return Fail(PortError::Busy, errno);
    if (::ioctl(fd.Get(), TIOCEXCL) != 0)
        return Fail(ErrorFromErrno(errno), errno);

    m_haveSavedSettings = ::tcgetattr(fd.Get(), &m_savedSettings) == 0;
    ::tcflush(fd.Get(), TCIOFLUSH);
    m_latency = m_lowLatency.Lower(fd.Get(), m_sysfsRoot);
    m_fd = std::move(fd);
    m_lastError = PortError::None;
    m_lastErrno = 0;
    return true;
}

bool CComPort::Setup(std::uint32_t baudRate, std::uint8_t parity, std::uint8_t stopBits)
{
    if (!m_fd.Valid())
        return Fail(PortError::InvalidPort, EBADF);
    speed_t speed {};
    if (!SpeedFromBaud(baudRate, speed) || parity > 2 || (stopBits != 0 && stopBits != 2))
        return Fail(PortError::Unsupported, EINVAL);

    termios current {};
    if (::tcgetattr(m_fd.Get(), &current) != 0)
        return Fail(ErrorFromErrno(errno), errno);
    const termios wanted = RawSettings(current, speed, parity, stopBits);
    if (::tcsetattr(m_fd.Get(), TCSANOW, &wanted) != 0)
        return Fail(ErrorFromErrno(errno), errno);
    // tcsetattr succeeds when any one change took effect: read back to be sure all did.
    termios actual {};
    if (::tcgetattr(m_fd.Get(), &actual) != 0 || !SameLineSettings(wanted, actual))
        return Fail(PortError::Unsupported, EINVAL);

    // Pseudo-terminals have no modem lines; a real port raises DTR and RTS here.
    int lines = TIOCM_DTR | TIOCM_RTS;
    ::ioctl(m_fd.Get(), TIOCMBIS, &lines);
    // Start, eight data bits and a stop bit: ten bit times a byte.
    m_byteTime = std::chrono::nanoseconds(10'000'000'000LL / baudRate);
    m_lastError = PortError::None;
    m_lastErrno = 0;
    return true;
}

std::int32_t CComPort::Read(std::span<std::uint8_t> buffer, int timeoutMs)
{
    if (!m_fd.Valid() || m_lost || buffer.empty())
        return 0;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs > 0 ? timeoutMs : 0);
    std::int32_t received = ReadWaiting(buffer);
    if (received > 0 || m_lost)
        return received;
    // One deadline for the whole read: partial arrivals do not restart it.
    while (static_cast<std::size_t>(received) < buffer.size()) {
        if (WaitReadable(MillisecondsUntil(deadline)) != Readiness::Readable)
            break;
        const std::int32_t more = ReadWaiting(buffer.subspan(static_cast<std::size_t>(received)));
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
            const auto rest = std::chrono::duration_cast<Clock::duration>(m_byteTime * (missing - 1));
            std::this_thread::sleep_until(std::min(deadline, Clock::now() + rest));
        }
    }
    return received;
}

bool CComPort::Write(std::span<const std::uint8_t> bytes)
{
    if (!m_fd.Valid() || m_lost)
        return false;
    const int budgetMs = kWriteTimeoutBaseMs + kWriteTimeoutPerByteMs * static_cast<int>(bytes.size());
    const auto deadline = Clock::now() + std::chrono::milliseconds(budgetMs);
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(m_fd.Get(), bytes.data() + written, bytes.size() - written);
        if (n > 0) {
            if (m_trace)
                m_trace(TraceDirection::Sent, bytes.subspan(written, static_cast<std::size_t>(n)));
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
    ::tcdrain(m_fd.Get());
    return true;
}

bool CComPort::Close()
{
    if (!m_fd.Valid())
        return true;
    // While the descriptor is still open: the low-latency flag is put back through it.
    m_lowLatency.Restore();
    m_latency = LatencyResult::NotOpen;
    if (!m_lost) {
        ::ioctl(m_fd.Get(), TIOCNXCL);
        ::tcflush(m_fd.Get(), TCIOFLUSH);
        if (m_haveSavedSettings)
            ::tcsetattr(m_fd.Get(), TCSANOW, &m_savedSettings);
    }
    m_fd.Reset(); // closing releases the lock
    m_haveSavedSettings = false;
    return true;
}

void CComPort::Destroy()
{
    Close();
}

CComPort::Readiness CComPort::WaitReadable(int timeoutMs)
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

std::int32_t CComPort::ReadWaiting(std::span<std::uint8_t> buffer)
{
    if (WaitReadable(0) != Readiness::Readable)
        return 0;
    for (;;) {
        const ssize_t n = ::read(m_fd.Get(), buffer.data(), buffer.size());
        if (n > 0) {
            NoteReceived(buffer.first(static_cast<std::size_t>(n)));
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

void CComPort::NoteReceived(std::span<const std::uint8_t> bytes)
{
    m_lastReceive = Clock::now();
    if (m_trace)
        m_trace(TraceDirection::Received, bytes);
}

bool CComPort::Fail(PortError error, int err)
{
    m_lastError = error;
    m_lastErrno = err;
    return false;
}
