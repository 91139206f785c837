#pragma once
#include "cli/MessageSink.h"
#include "cli/PortStatus.h"

#include <cstddef>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

// The console of a load on several ports. The ports' runs say their lines from their own threads;
// every line is written whole, prefixed with its port, under one lock. On a terminal, one status
// line per port stays at the bottom of standard error and is redrawn in place; the ports' lines
// scroll above it. Without a terminal, a port's status is a plain line each time it moves on.
class GangConsole {
public:
    struct Streams {
        std::FILE* out = stdout; // the ports' news
        std::FILE* err = stderr; // their complaints, and the status lines
        bool terminal = false; // err is a terminal: status lines in place
    };
    // The process's own standard output and error.
    static Streams Standard();

    // labels: the ports' names, in order. showStatus false: no status lines at all (--quiet).
    GangConsole(std::vector<std::string> labels, bool showStatus, Streams streams = Standard());

    void Say(std::size_t port, std::string_view text);
    void Complain(std::size_t port, std::string_view text);
    // The port's run has its outcome: its status line shows the summary from now on, also when
    // the next Show still sees the port at its last step.
    void Conclude(std::size_t port, std::string_view summary);
    // The main thread's view of every port, about ten times a second.
    void Show(const std::vector<PortStatus>& statuses);
    // Takes the status lines off the terminal, so that what follows starts at their place.
    void Close();

    // The MessageSink of one port.
    class PortMessages : public MessageSink {
    public:
        PortMessages(GangConsole& console, std::size_t port)
            : m_console(console)
            , m_port(port)
        {
        }
        void Say(std::string_view text) override { m_console.Say(m_port, text); }
        void Complain(std::string_view text) override { m_console.Complain(m_port, text); }
        void Concluded(std::string_view summary) override { m_console.Conclude(m_port, summary); }
        // A bench of targets beeping at every step says nothing: the gang beeps once at its end.
        void Beep() override { }

    private:
        GangConsole& m_console;
        std::size_t m_port;
    };

private:
    void Print(std::FILE* stream, std::size_t port, std::string_view text);
    void EraseStatus();
    void DrawStatus();

    std::mutex m_mutex;
    const std::vector<std::string> m_labels;
    const std::size_t m_labelWidth;
    const bool m_showStatus;
    const Streams m_streams;
    std::vector<PortStatus> m_statuses; // as last shown
    std::size_t m_linesDrawn = 0; // status lines on the terminal below the messages
    bool m_shownOnce = false;
};
