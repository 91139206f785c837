/*
 * Starts the program once, in the constructor, with posix_spawn: standard input reads /dev/null,
 * and standard output and standard error are truncated into <outputDir>/<name>.out and .err. Wait
 * checks with waitpid and WNOHANG every 10 ms and caches the result in m_status. The destructor
 * reads m_status to know whether the child was already reaped, so it kills and reaps only a child
 * nobody waited for. Stdout, Stderr and the WaitFor helpers reread the files on each call, so they
 * see only what the program has written so far.
 */
#pragma once
// Runs a program of this project for an end-to-end test: its output goes to files in a given
// folder, and every wait on it is bounded so that a stuck program fails the test.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// Passed to posix_spawn so that the child inherits the test's environment unchanged.
extern char** environ;

class Process {
public:
    // posix_spawn does not search PATH, so argv[0] must be a path to the program. A failed spawn
    // leaves m_pid at -1, and Started() is then false.
    Process(const std::vector<std::string>& argv, const std::string& outputDir, const std::string& name)
        : m_stdoutPath(outputDir + "/" + name + ".out")
        , m_stderrPath(outputDir + "/" + name + ".err")
    {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(
            &actions, STDOUT_FILENO, m_stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(
            &actions, STDERR_FILENO, m_stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // The pointers point into the caller's strings and are needed only for the spawn call. The
        // const_cast is there because posix_spawn takes char* const[]. The nullptr ends the list,
        // as exec-style calls require.
        std::vector<char*> args;
        for (const auto& arg : argv)
            args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        if (posix_spawn(&m_pid, args[0], &actions, nullptr, args.data(), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }

    ~Process()
    {
        // m_status is set both when Wait reaps the child and when it kills it on timeout. A child
        // that was already collected is therefore never signalled again, and waitpid is never
        // called on it twice.
        if (m_pid > 0 && !m_status) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }

    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    bool Started() const { return m_pid > 0; }
    void Signal(int signal) const { ::kill(m_pid, signal); }

    // The exit status, or nothing when the program did not end in time (it is then killed).
    std::optional<int> Wait(int timeoutMs)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        // A second Wait after a result returns the cached m_status straight away. After a timeout
        // that cached value is -1, not nullopt.
        while (!m_status) {
            int status = 0;
            const pid_t done = ::waitpid(m_pid, &status, WNOHANG);
            if (done == m_pid) {
                // A program that calls exit(3) gives 3. One killed by SIGTERM (15) gives 128 + 15
                // = 143, the shell's convention. Stopped children are not reported, because
                // WUNTRACED is not passed.
                m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                break;
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                ::kill(m_pid, SIGKILL);
                ::waitpid(m_pid, nullptr, 0);
                // -1 marks a child that was killed and reaped. The destructor then leaves it
                // alone.
                m_status = -1;
                return std::nullopt;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return *m_status;
    }

    std::string Stdout() const { return ReadAll(m_stdoutPath); }
    std::string Stderr() const { return ReadAll(m_stderrPath); }

    // Waits until standard output holds the text.
    bool WaitForOutput(const std::string& text, int timeoutMs) const { return WaitFor(m_stdoutPath, text, timeoutMs); }
    // Waits until standard error holds the text.
    bool WaitForStderr(const std::string& text, int timeoutMs) const { return WaitFor(m_stderrPath, text, timeoutMs); }

    // If the file cannot be opened, nothing is inserted and the result is an empty string.
    static std::string ReadAll(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    // The whole file is reread on each try, so the text may have arrived across several writes.
    // With a timeout of 0 the loop never runs and the result is false.
    static bool WaitFor(const std::string& path, const std::string& text, int timeoutMs)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < deadline) {
            if (ReadAll(path).find(text) != std::string::npos)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    // Stays -1 when the spawn failed; positive once a child exists.
    pid_t m_pid = -1;
    // Empty until the child has been reaped, either normally or after the timeout kill.
    std::optional<int> m_status;
    std::string m_stdoutPath;
    std::string m_stderrPath;
};
