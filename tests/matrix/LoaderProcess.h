#pragma once
// Runs dk4xx-load in the setting of a fault matrix row: a current folder of its own, a file size
// limit, an unprivileged user, a standard output that nobody reads. Every wait on it is bounded,
// and its end says whether it exited or a signal killed it.

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace matrix {

inline constexpr uid_t kNobody = 65534;

struct LaunchSetting {
    std::string folder; // the current folder; empty: the test's
    rlim_t fileSizeLimit = RLIM_INFINITY;
    bool unprivileged = false; // run as nobody when the test runs as root (root ignores permissions)
    bool stdoutClosed = false;
};

struct ProcessEnd {
    bool exited = false; // false: a signal killed it
    int status = 0; // the exit status, or the signal's number
};

class LoaderProcess {
public:
    LoaderProcess(const std::vector<std::string>& argv, const std::string& outputDir, const std::string& name,
        const LaunchSetting& setting = {})
        : m_stdoutPath(outputDir + "/" + name + ".out")
        , m_stderrPath(outputDir + "/" + name + ".err")
    {
        // Everything the child needs is opened here: between fork and exec it only rearranges.
        const int input = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        const int error = ::open(m_stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        int output = -1;
        int pipeEnds[2] = { -1, -1 };
        if (setting.stdoutClosed && ::pipe2(pipeEnds, O_CLOEXEC) == 0)
            output = pipeEnds[1];
        else
            output = ::open(m_stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        std::vector<char*> args;
        for (const auto& arg : argv)
            args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        const bool dropRoot = setting.unprivileged && ::geteuid() == 0;

        m_pid = ::fork();
        if (m_pid == 0) {
            if (::dup2(input, STDIN_FILENO) < 0 || ::dup2(output, STDOUT_FILENO) < 0
                || ::dup2(error, STDERR_FILENO) < 0)
                ::_exit(126);
            if (!setting.folder.empty() && ::chdir(setting.folder.c_str()) != 0)
                ::_exit(126);
            const rlimit limit { setting.fileSizeLimit, setting.fileSizeLimit };
            if (setting.fileSizeLimit != RLIM_INFINITY && ::setrlimit(RLIMIT_FSIZE, &limit) != 0)
                ::_exit(126);
            if (dropRoot && (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
                ::_exit(126);
            // The program starts as a shell would start it: every signal at its default, none blocked.
            for (int number = 1; number < NSIG; ++number)
                ::signal(number, SIG_DFL);
            sigset_t none;
            ::sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            ::execv(args[0], args.data());
            ::_exit(127);
        }
        for (const int fd : { input, error, output, pipeEnds[0] }) {
            if (fd >= 0)
                ::close(fd);
        }
    }

    ~LoaderProcess()
    {
        if (m_pid > 0 && !m_end) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }

    LoaderProcess(const LoaderProcess&) = delete;
    LoaderProcess& operator=(const LoaderProcess&) = delete;

    bool Started() const { return m_pid > 0; }
    void Signal(int number) const { ::kill(m_pid, number); }

    // How it ended, or nothing when it did not end in time (it is killed then).
    std::optional<ProcessEnd> Wait(int timeoutMs)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!m_end) {
            int status = 0;
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_end = WIFEXITED(status) ? ProcessEnd { true, WEXITSTATUS(status) }
                                          : ProcessEnd { false, WTERMSIG(status) };
                break;
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                ::kill(m_pid, SIGKILL);
                ::waitpid(m_pid, nullptr, 0);
                m_pid = -1;
                return std::nullopt;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return m_end;
    }

    std::string Stdout() const { return ReadAll(m_stdoutPath); }
    std::string Stderr() const { return ReadAll(m_stderrPath); }

    bool WaitForStdout(const std::string& text, int timeoutMs) const { return WaitFor(m_stdoutPath, text, timeoutMs); }
    bool WaitForStderr(const std::string& text, int timeoutMs) const { return WaitFor(m_stderrPath, text, timeoutMs); }

    static std::string ReadAll(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    bool WaitFor(const std::string& path, const std::string& text, int timeoutMs) const
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < deadline) {
            if (ReadAll(path).find(text) != std::string::npos)
                return true;
            // A program that ended will print nothing more.
            if (Ended())
                return ReadAll(path).find(text) != std::string::npos;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

    // True once the program has ended; it is left to Wait to collect.
    bool Ended() const
    {
        siginfo_t info {};
        return ::waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid != 0;
    }

    pid_t m_pid = -1;
    std::optional<ProcessEnd> m_end;
    std::string m_stdoutPath;
    std::string m_stderrPath;
};

} // namespace matrix
