/*
 * Console on POSIX: nothing to prepare, arguments taken as given, a terminal told by isatty, and
 * the width read with TIOCGWINSZ, else 80.
 */
#include "cli/Console.h"

#include <sys/ioctl.h>
#include <unistd.h>

void PrepareConsole() { }

std::vector<std::string> ProgramArguments(int argc, char** argv)
{
    return std::vector<std::string>(argv, argv + argc);
}

bool IsTerminal(std::FILE* stream)
{
    const int fd = ::fileno(stream);
    return fd >= 0 && ::isatty(fd) != 0;
}

std::size_t TerminalColumns(std::FILE* stream)
{
    winsize size {};
    const int fd = ::fileno(stream);
    if (fd < 0 || ::ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0)
        return 80;
    return size.ws_col;
}
