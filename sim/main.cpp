// dk4xx-target-sim: a simulated DK4xx target for trying the loader without hardware.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <string_view>
#include <vector>

#include "sim/SimCommandLine.h"
#include "sim/SimReport.h"
#include "sim/SimTarget.h"
#include "serial/UniqueFd.h"

namespace {

// Exit status 2 when the command line is refused, 1 when a pipe, handler, line or output file
// fails, and 0 otherwise.
constexpr int kExitBadOptions = 2;
constexpr int kExitFailure = 1;

// Written once before any handler is installed; the handlers only read it.
int gSignalWriteFd = -1;

// Self-pipe: the handler only writes the signal number as one byte for WaitForQuit to read. errno
// is saved and restored because write may change it under the interrupted code. A failed write is
// ignored, as with the pipe full bytes are already waiting.
void OnSignal(int number)
{
    const int savedErrno = errno;
    const auto byte = static_cast<unsigned char>(number);
    if (::write(gSignalWriteFd, &byte, 1) < 0) { }
    errno = savedErrno;
}

bool InstallSignalHandlers()
{
    // sa_flags stays zero, so there is no SA_RESTART and a signal makes poll fail with EINTR,
    // which the loop retries.
    struct sigaction action { };
    action.sa_handler = OnSignal;
    ::sigemptyset(&action.sa_mask);
    // SIGUSR1 asks for a power-up; SIGINT and SIGTERM quit.
    for (const int number : { SIGINT, SIGTERM, SIGUSR1 }) {
        if (::sigaction(number, &action, nullptr) != 0)
            return false;
    }
    return true;
}

enum class Event { None, PowerUp, Quit };

// Reads one byte a signal handler wrote and says what that signal asks for.
Event ReadSignal(int fd)
{
    unsigned char number = 0;
    // The pipe is non-blocking, so an empty pipe gives None instead of blocking.
    if (::read(fd, &number, 1) != 1)
        return Event::None;
    if (number == SIGUSR1)
        return Event::PowerUp;
    return Event::Quit;
}

// One read may hold several lines, or part of one; it counts as a single power-up only if it holds
// a newline. End of input, or an error other than EINTR, clears stdinOpen so stdin is no longer
// polled.
bool StdinHasLine(bool& stdinOpen)
{
    std::array<char, 256> buffer {};
    const ssize_t got = ::read(STDIN_FILENO, buffer.data(), buffer.size());
    if (got <= 0) {
        if (got == 0 || errno != EINTR)
            stdinOpen = false;
        return false;
    }
    return std::string_view(buffer.data(), static_cast<std::size_t>(got)).find('\n') != std::string_view::npos;
}

// Runs until a quit signal, powering the target up when asked.
void WaitForQuit(sim::SimTarget& target, int signalFd, bool watchStdin)
{
    bool stdinOpen = watchStdin;
    for (;;) {
        // A negative fd makes poll skip that entry, which is how a closed stdin drops out.
        std::array<pollfd, 2> fds { { { signalFd, POLLIN, 0 }, { stdinOpen ? STDIN_FILENO : -1, POLLIN, 0 } } };
        if (::poll(fds.data(), fds.size(), -1) < 0)
            continue;
        if (fds[0].revents != 0) {
            const Event event = ReadSignal(signalFd);
            if (event == Event::Quit)
                return;
            if (event == Event::PowerUp)
                target.PowerUp();
        }
        // Both sources are checked on the same pass, so a signal and a line together give two
        // power-ups.
        if (fds[1].revents != 0 && StdinHasLine(stdinOpen))
            target.PowerUp();
    }
}

} // namespace

int main(int argc, char** argv)
{
    const std::string_view program = argc > 0 ? argv[0] : "dk4xx-target-sim";
    const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    const sim::ParsedCommandLine parsed = sim::ParseCommandLine(args);
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "dk4xx-target-sim: %s\nTry '%.*s --help'.\n", parsed.error.c_str(),
            static_cast<int>(program.size()), program.data());
        return kExitBadOptions;
    }
    const sim::CommandLine& commandLine = parsed.commandLine;
    if (commandLine.help) {
        std::fputs(sim::UsageText(program).c_str(), stdout);
        return 0;
    }

    std::array<int, 2> pipeFds { -1, -1 };
    // Non-blocking so the handler never blocks on a full pipe.
    if (::pipe2(pipeFds.data(), O_CLOEXEC | O_NONBLOCK) != 0) {
        std::perror("dk4xx-target-sim: pipe");
        return kExitFailure;
    }
    const UniqueFd signalRead(pipeFds[0]);
    const UniqueFd signalWrite(pipeFds[1]);
    gSignalWriteFd = signalWrite.Get();
    if (!InstallSignalHandlers()) {
        std::perror("dk4xx-target-sim: sigaction");
        return kExitFailure;
    }

    sim::SimTarget target(commandLine.options);
    if (!target.Start()) {
        std::fprintf(stderr, "dk4xx-target-sim: cannot open %s\n",
            commandLine.options.devicePath.empty() ? "a pseudo-terminal" : commandLine.options.devicePath.c_str());
        return kExitFailure;
    }
    // The path is the first line of stdout, which callers wait for. The flush is needed because a
    // piped stdout would otherwise hold it.
    std::printf("%s\n", target.LoaderPath().c_str());
    std::fflush(stdout);

    WaitForQuit(target, signalRead.Get(), commandLine.options.waitForPowerUp);
    // The target is stopped before its report is read, so the report is final.
    target.Stop();

    const sim::SimReport report = target.Report();
    int status = 0;
    // Both files are attempted even if the first fails; either failure makes the status 1.
    if (!commandLine.reportPath.empty() && !sim::WriteReportJson(report, commandLine.reportPath)) {
        std::fprintf(stderr, "dk4xx-target-sim: cannot write %s\n", commandLine.reportPath.c_str());
        status = kExitFailure;
    }
    if (!commandLine.imagePath.empty() && !sim::WriteImage(report, commandLine.imagePath)) {
        std::fprintf(stderr, "dk4xx-target-sim: cannot write %s\n", commandLine.imagePath.c_str());
        status = kExitFailure;
    }
    return status;
}
