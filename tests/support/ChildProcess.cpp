#include "support/ChildProcess.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr uid_t kNobody = 65534;
// After the program ended, what it wrote is still on its way through the pipes; a process it
// started may even hold them open. This long at most is waited for the rest.
constexpr auto kDrainLimit = std::chrono::seconds(2);

// The program's path as execve needs it: a name without a folder is looked up in PATH.
std::string ProgramPath(const std::string& name)
{
    if (name.find('/') != std::string::npos)
        return name;
    const char* path = std::getenv("PATH");
    std::string_view folders = path ? path : "/usr/bin:/bin";
    while (!folders.empty()) {
        const std::size_t end = std::min(folders.find(':'), folders.size());
        const std::filesystem::path candidate = std::filesystem::path(folders.substr(0, end)) / name;
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate.string();
        folders.remove_prefix(std::min(end + 1, folders.size()));
    }
    return name;
}

// This process's environment with the launch's entries added; an entry replaces one of its name.
std::vector<std::string> Environment(const std::vector<std::string>& added)
{
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        const std::string_view name = text.substr(0, text.find('=') + 1);
        bool replaced = false;
        if (name.empty())
            continue;
        for (const std::string& add : added)
            replaced = replaced || add.starts_with(name);
        if (!replaced)
            entries.emplace_back(text);
    }
    entries.insert(entries.end(), added.begin(), added.end());
    return entries;
}

std::vector<char*> Pointers(std::vector<std::string>& strings)
{
    std::vector<char*> pointers;
    for (std::string& text : strings)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// The descriptor the program gets for an output stream; collect receives the reading end.
UniqueFd OutputFor(Output output, UniqueFd& collect)
{
    if (output == Output::Discard)
        return UniqueFd(::open("/dev/null", O_WRONLY | O_CLOEXEC));
    int ends[2] = { -1, -1 };
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return UniqueFd();
    UniqueFd reading(ends[0]);
    if (output == Output::Collect)
        collect = std::move(reading);
    // Unread: the reading end closes here, before the program writes anything.
    return UniqueFd(ends[1]);
}

double Seconds(const timeval& time)
{
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

// Between fork and exec only what is safe in a child of a process with threads: no allocation,
// no locks. Returns only when something failed.
[[noreturn]] void BecomeProgram(
    const Launch& launch, const char* path, char** argv, char** envp, int in, int out, int err)
{
    ::setpgid(0, 0);
    if (::dup2(in, STDIN_FILENO) < 0 || ::dup2(out, STDOUT_FILENO) < 0 || ::dup2(err, STDERR_FILENO) < 0)
        ::_exit(126);
    // Descriptors a test holds (a pseudo-terminal's ends, another program's pipes) are not the
    // program's business; one left open would keep a line up or a pipe from ending.
    ::close_range(3, ~0U, 0);
    if (!launch.folder.empty() && ::chdir(launch.folder.c_str()) != 0)
        ::_exit(126);
    if (launch.fileSizeLimit != RLIM_INFINITY) {
        const rlimit limit { launch.fileSizeLimit, launch.fileSizeLimit };
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            ::_exit(126);
    }
    if (launch.unprivileged && ::geteuid() == 0
        && (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
        ::_exit(126);
    for (int number = 1; number < NSIG; ++number)
        ::signal(number, SIG_DFL);
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(path, argv, envp);
    ::_exit(127);
}

} // namespace

ChildProcess::ChildProcess(const Launch& launch)
{
    std::vector<std::string> args = launch.prefix;
    args.insert(args.end(), launch.argv.begin(), launch.argv.end());
    if (args.empty()) {
        m_startProblem = "no program given";
        return;
    }
    const std::string path = ProgramPath(args.front());
    std::vector<std::string> environment = Environment(launch.environment);
    std::vector<char*> argv = Pointers(args);
    std::vector<char*> envp = Pointers(environment);

    // Everything the program gets is opened here, close-on-exec; the child only rearranges it.
    UniqueFd in;
    if (launch.input) {
        // A socket rather than a pipe: a write after the program ended fails instead of raising
        // SIGPIPE in the test.
        int ends[2] = { -1, -1 };
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) == 0) {
            in.Reset(ends[0]);
            m_input.Reset(ends[1]);
        }
    } else {
        in.Reset(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    }
    const UniqueFd out = OutputFor(launch.output, m_stdout.fd);
    const UniqueFd err = OutputFor(launch.errors, m_stderr.fd);
    m_wake.Reset(::eventfd(0, EFD_CLOEXEC));
    if (!in.Valid() || !out.Valid() || !err.Valid() || !m_wake.Valid()) {
        m_startProblem = std::string("cannot make its standard streams: ") + std::strerror(errno);
        return;
    }

    m_started = Clock::now();
    m_pid = ::fork();
    if (m_pid == 0)
        BecomeProgram(launch, path.c_str(), argv.data(), envp.data(), in.Get(), out.Get(), err.Get());
    if (m_pid < 0) {
        m_startProblem = std::string("fork: ") + std::strerror(errno);
        return;
    }
    // Also here, so that signalling the group cannot come before the child made it.
    ::setpgid(m_pid, m_pid);
    // Through syscall: glibc 2.36 declares pidfd_open without C linkage for C++.
    m_pidFd.Reset(static_cast<int>(::syscall(SYS_pidfd_open, m_pid, 0)));
    m_stdout.closed = !m_stdout.fd.Valid();
    m_stderr.closed = !m_stderr.fd.Valid();
    m_collector = std::thread([this] { Collect(); });
}

ChildProcess::~ChildProcess()
{
    if (Started() && !m_reaped)
        Reap(true);
    if (m_collector.joinable()) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(m_wake.Get(), &one, sizeof one);
        m_collector.join();
    }
}

void ChildProcess::Signal(int number) const
{
    if (Started() && !m_reaped)
        ::kill(m_pid, number);
}

bool ChildProcess::WriteInput(std::string_view text) const
{
    return m_input.Valid()
        && ::send(m_input.Get(), text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
}

std::string ChildProcess::Stdout() const
{
    std::lock_guard lock(m_mutex);
    return m_stdout.text;
}

std::string ChildProcess::Stderr() const
{
    std::lock_guard lock(m_mutex);
    return m_stderr.text;
}

bool ChildProcess::WaitForStdout(std::string_view text, std::chrono::milliseconds limit) const
{
    return WaitFor(m_stdout, text, limit);
}

bool ChildProcess::WaitForStderr(std::string_view text, std::chrono::milliseconds limit) const
{
    return WaitFor(m_stderr, text, limit);
}

std::optional<std::string> ChildProcess::FirstLine(std::chrono::milliseconds limit) const
{
    if (!WaitFor(m_stdout, "\n", limit))
        return std::nullopt;
    std::lock_guard lock(m_mutex);
    return m_stdout.text.substr(0, m_stdout.text.find('\n'));
}

bool ChildProcess::WaitFor(const Stream& stream, std::string_view text, std::chrono::milliseconds limit) const
{
    std::unique_lock lock(m_mutex);
    m_changed.wait_for(lock, limit, [&] { return stream.closed || stream.text.find(text) != std::string::npos; });
    return stream.text.find(text) != std::string::npos;
}

std::optional<int> ChildProcess::Wait(std::chrono::milliseconds limit)
{
    if (!Started())
        return std::nullopt;
    if (!m_reaped) {
        const auto deadline = Clock::now() + limit;
        bool ended = false;
        while (!ended) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0)
                break;
            if (m_pidFd.Valid()) {
                pollfd end { m_pidFd.Get(), POLLIN, 0 };
                ended = ::poll(&end, 1, static_cast<int>(left)) > 0;
            } else {
                // No process descriptor (a kernel before 5.3): look now and then.
                siginfo_t info {};
                ended = ::waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0
                    && info.si_pid == m_pid;
                if (!ended)
                    std::this_thread::sleep_for(std::chrono::milliseconds(std::min<long long>(left, 5)));
            }
        }
        Reap(!ended);
    }
    if (!m_end)
        return std::nullopt;
    // The rest of what it wrote.
    std::unique_lock lock(m_mutex);
    m_changed.wait_for(lock, kDrainLimit, [this] { return m_stdout.closed && m_stderr.closed; });
    return m_end->ShellStatus();
}

void ChildProcess::Reap(bool kill)
{
    // The whole group: a hung program may have started others that would outlive the run.
    if (kill)
        ::kill(-m_pid, SIGKILL);
    int status = 0;
    rusage usage {};
    pid_t reaped = -1;
    do {
        reaped = ::wait4(m_pid, &status, 0, &usage);
    } while (reaped < 0 && errno == EINTR);
    m_reaped = true;
    if (kill || reaped != m_pid)
        return;
    // What it left running in its group goes with it.
    ::kill(-m_pid, SIGKILL);
    ProcessEnd end;
    end.exited = WIFEXITED(status);
    end.status = end.exited ? WEXITSTATUS(status) : WTERMSIG(status);
    end.wallSeconds = std::chrono::duration<double>(Clock::now() - m_started).count();
    end.cpuSeconds = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
    end.peakKilobytes = usage.ru_maxrss;
    m_end = end;
}

void ChildProcess::Collect()
{
    Stream* const streams[2] = { &m_stdout, &m_stderr };
    for (;;) {
        pollfd fds[3] = { { m_wake.Get(), POLLIN, 0 }, { -1, POLLIN, 0 }, { -1, POLLIN, 0 } };
        bool open = false;
        for (int i = 0; i < 2; ++i) {
            if (streams[i]->fd.Valid()) {
                fds[i + 1].fd = streams[i]->fd.Get();
                open = true;
            }
        }
        if (!open)
            return;
        if (::poll(fds, 3, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[0].revents != 0)
            return;
        for (int i = 0; i < 2; ++i) {
            if (fds[i + 1].revents == 0)
                continue;
            char chunk[4096];
            const ssize_t n = ::read(streams[i]->fd.Get(), chunk, sizeof chunk);
            if (n < 0 && errno == EINTR)
                continue;
            std::lock_guard lock(m_mutex);
            if (n > 0) {
                streams[i]->text.append(chunk, static_cast<std::size_t>(n));
            } else {
                streams[i]->fd.Reset();
                streams[i]->closed = true;
            }
            m_changed.notify_all();
        }
    }
}
