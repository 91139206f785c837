#include "cli/GangConsole.h"

#include "cli/Console.h"

#include <algorithm>

namespace {

std::size_t LongestLabel(const std::vector<std::string>& labels)
{
    std::size_t width = 0;
    for (const std::string& label : labels)
        width = std::max(width, label.size());
    return width;
}

} // namespace

GangConsole::Streams GangConsole::Standard()
{
    return { stdout, stderr, IsTerminal(stderr) };
}

GangConsole::GangConsole(std::vector<std::string> labels, bool showStatus, Streams streams)
    : m_labels(std::move(labels))
    , m_labelWidth(LongestLabel(m_labels))
    , m_showStatus(showStatus)
    , m_streams(streams)
    , m_statuses(m_labels.size())
{
}

void GangConsole::Say(std::size_t port, std::string_view text)
{
    const std::lock_guard lock(m_mutex);
    Print(m_streams.out, port, text);
}

void GangConsole::Complain(std::size_t port, std::string_view text)
{
    const std::lock_guard lock(m_mutex);
    Print(m_streams.err, port, text);
}

void GangConsole::Conclude(std::size_t port, std::string_view summary)
{
    const std::lock_guard lock(m_mutex);
    if (port < m_statuses.size())
        m_statuses[port] = FinishedStatus(std::string(summary));
}

void GangConsole::Print(std::FILE* stream, std::size_t port, std::string_view text)
{
    EraseStatus();
    std::fprintf(stream, "%s: %.*s\n", m_labels[port].c_str(), static_cast<int>(text.size()), text.data());
    std::fflush(stream);
    DrawStatus();
}

void GangConsole::Show(const std::vector<PortStatus>& statuses)
{
    if (!m_showStatus)
        return;
    const std::lock_guard lock(m_mutex);
    if (m_streams.terminal) {
        for (std::size_t port = 0; port < statuses.size() && port < m_statuses.size(); ++port) {
            // A concluded port keeps its summary until its run's own end replaces it.
            if (!m_statuses[port].ended || statuses[port].ended)
                m_statuses[port] = statuses[port];
        }
        EraseStatus();
        DrawStatus();
        return;
    }
    for (std::size_t port = 0; port < statuses.size() && port < m_statuses.size(); ++port) {
        // What the run says in its own lines gets no status line besides, nor does a run that has
        // its outcome.
        if (m_statuses[port].ended || statuses[port].toldByRun)
            continue;
        if (m_shownOnce && statuses[port].step == m_statuses[port].step)
            continue;
        m_statuses[port] = statuses[port];
        std::fprintf(m_streams.err, "%s: %s\n", m_labels[port].c_str(), statuses[port].text.c_str());
    }
    m_shownOnce = true;
    std::fflush(m_streams.err);
}

void GangConsole::Close()
{
    const std::lock_guard lock(m_mutex);
    EraseStatus();
    m_statuses.clear();
}

void GangConsole::EraseStatus()
{
    if (m_linesDrawn == 0)
        return;
    // Up to the first status line, then clear to the end of the screen.
    std::fprintf(m_streams.err, "\033[%zuA\r\033[J", m_linesDrawn);
    std::fflush(m_streams.err);
    m_linesDrawn = 0;
}

void GangConsole::DrawStatus()
{
    if (!m_showStatus || !m_streams.terminal || m_statuses.empty())
        return;
    // A status line longer than the terminal is wide would wrap, and the redraw would then move
    // the cursor up too few lines.
    const std::size_t columns = TerminalColumns(m_streams.err);
    std::string block;
    for (std::size_t port = 0; port < m_statuses.size(); ++port) {
        std::string line = m_labels[port];
        line.resize(m_labelWidth, ' ');
        line += "  " + m_statuses[port].text;
        if (line.size() >= columns)
            line.resize(columns - 1);
        block += line + "\n";
    }
    std::fputs(block.c_str(), m_streams.err);
    std::fflush(m_streams.err);
    m_linesDrawn = m_statuses.size();
}
