/*
 * Opens the target's end of the line, either a pty master with its slave or a serial device, and
 * sets the terminal side to raw 38400 8N1 through MakeRaw. Each opener gives nothing at the first
 * failing call, and the UniqueFd holders close whatever was opened so far.
 */
#include "sim/LineOpener.h"

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>

#include <array>

namespace sim {

bool MakeRaw(int fd)
{
    termios settings {};
    if (::tcgetattr(fd, &settings) != 0)
        return false;
    ::cfmakeraw(&settings);
    settings.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    // CSIZE is cleared before CS8 is set, so the character size is exactly 8 bits; parity, two
    // stop bits and RTS/CTS go too.
    settings.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS | PARENB | CSTOPB | CSIZE);
    settings.c_cflag |= CLOCAL | CREAD | CS8;
    // With VMIN and VTIME both 0 a read returns at once with what is there, 0 bytes when nothing
    // is.
    settings.c_cc[VMIN] = 0;
    settings.c_cc[VTIME] = 0;
    ::cfsetispeed(&settings, B38400);
    ::cfsetospeed(&settings, B38400);
    return ::tcsetattr(fd, TCSANOW, &settings) == 0;
}

std::optional<OpenedLine> OpenPseudoTerminal()
{
    UniqueFd master(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!master.Valid())
        return std::nullopt;
    if (::grantpt(master.Get()) != 0 || ::unlockpt(master.Get()) != 0)
        return std::nullopt;
    const int flags = ::fcntl(master.Get(), F_GETFL);
    if (flags < 0 || ::fcntl(master.Get(), F_SETFL, flags | O_NONBLOCK) != 0)
        return std::nullopt;

    std::array<char, 128> name {};
    // ptsname_r writes the name into this buffer rather than into storage shared between threads.
    if (::ptsname_r(master.Get(), name.data(), name.size()) != 0)
        return std::nullopt;

    UniqueFd slave(::open(name.data(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK));
    if (!slave.Valid() || !MakeRaw(slave.Get()))
        return std::nullopt;

    return OpenedLine { std::move(master), std::move(slave), std::string(name.data()) };
}

std::optional<OpenedLine> OpenSerialDevice(const std::string& path)
{
    UniqueFd device(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!device.Valid() || !MakeRaw(device.Get()))
        return std::nullopt;
    return OpenedLine { std::move(device), UniqueFd(), path };
}

} // namespace sim
