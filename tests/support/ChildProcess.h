#pragma once
// Starts a program of this project (the loader, the simulated target, a shell around them) for a
// test or a benchmark, and keeps every wait on it bounded: a program that does not end in time is
// killed, with every process it started, and reported as hung instead of holding the run up.
//
// The program runs in a process group of its own, with every signal at its default and none
// blocked, as a shell starts it, and inherits no descriptor but its three standard streams. What
// it writes is collected as it comes, so that a test can wait for a text instead of polling.

#include "serial/UniqueFd.h"

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

// Where a standard stream of the program goes.
enum class Output {
    Collect, // kept in memory: Stdout(), Stderr(), WaitForStdout(), ...
    Discard, // /dev/null
    Unread, // a pipe whose reading end is closed: every write fails, as into `| head` that ended
};

struct Launch {
    std::vector<std::string> argv; // the program and its arguments
    // Put before argv: a program that runs it (`wine` for a Windows build, `env`, a debugger).
    // Looked up in PATH when it names no folder, as argv's program is.
    std::vector<std::string> prefix = {};
    std::string folder = {}; // its current folder; empty: this process's
    std::vector<std::string> environment = {}; // "NAME=value", added to this process's or replacing a name
    bool input = false; // standard input for WriteInput; otherwise /dev/null
    Output output = Output::Collect;
    Output errors = Output::Collect;
    rlim_t fileSizeLimit = RLIM_INFINITY; // as `ulimit -f`, in bytes
    bool unprivileged = false; // run as nobody when this process is root (root ignores permissions)
};

// How the program ended, and what it used (from wait4).
struct ProcessEnd {
    bool exited = false; // false: a signal killed it
    int status = 0; // the exit status, or the signal's number
    double wallSeconds = 0; // from the start to the end
    double cpuSeconds = 0; // user and system time
    long peakKilobytes = 0; // ru_maxrss

    // As a shell shows it: the exit status, or 128 and the signal's number.
    int ShellStatus() const { return exited ? status : 128 + status; }
};

class ChildProcess {
public:
    explicit ChildProcess(const Launch& launch);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Started() const { return m_pid > 0; }
    // Its process id, for a look at it in /proc while it runs.
    pid_t Pid() const { return m_pid; }
    // Why it did not start, for a failure message.
    const std::string& StartProblem() const { return m_startProblem; }

    // Sends a signal to the program itself (not to what it started).
    void Signal(int number) const;

    // With Launch::input: writes to its standard input; false once it stopped reading.
    bool WriteInput(std::string_view text) const;
    // The program sees the end of its input.
    void CloseInput() { m_input.Reset(); }

    // What it wrote so far; all of it once Wait returned.
    std::string Stdout() const;
    std::string Stderr() const;
    // True once the stream holds the text; false when the program closed the stream without it
    // or the time ran out.
    bool WaitForStdout(std::string_view text, std::chrono::milliseconds limit) const;
    bool WaitForStderr(std::string_view text, std::chrono::milliseconds limit) const;
    // The first line of standard output, without its line end, once it is whole.
    std::optional<std::string> FirstLine(std::chrono::milliseconds limit) const;

    // Waits for the end: its status as a shell shows it, or nothing when it did not end within the
    // limit (it is killed then, with everything it started).
    std::optional<int> Wait(std::chrono::milliseconds limit);
    // How it ended, once Wait saw it end.
    const std::optional<ProcessEnd>& End() const { return m_end; }

private:
    struct Stream {
        UniqueFd fd;
        std::string text;
        bool closed = true;
    };

    void Collect();
    bool WaitFor(const Stream& stream, std::string_view text, std::chrono::milliseconds limit) const;
    void Reap(bool kill);

    pid_t m_pid = -1;
    UniqueFd m_pidFd;
    UniqueFd m_input;
    UniqueFd m_wake; // ends the collector early
    std::chrono::steady_clock::time_point m_started;
    std::optional<ProcessEnd> m_end;
    bool m_reaped = false;
    std::string m_startProblem;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    Stream m_stdout;
    Stream m_stderr;
    std::thread m_collector;
};
