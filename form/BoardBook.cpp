/*
 * Holds at most one pending board record; closing it counts it as passed or failed and, when a log
 * path is set, appends its line to a log file that is opened on first use and reopened after a
 * failed write. Only Close writes to the log; SetLog merely closes the file so the next Close
 * opens the new path.
 */
#include "form/BoardBook.h"

#include "engine/HostName.h"
#include "form/FormTexts.h"

void BoardBook::SetLog(std::string path)
{
    // The same path keeps the open file; a different one closes it, to be opened at the next
    // Close.
    if (path == m_logPath)
        return;
    m_log.Close();
    m_logPath = std::move(path);
}

void BoardBook::Note(BoardRecord record, std::string reason)
{
    m_noted = Noted { std::move(record), std::move(reason) };
}

std::vector<std::string> BoardBook::Close()
{
    if (!m_noted)
        return {};
    // Taken out first, so a second Close returns nothing even when the log write below fails.
    Noted noted = std::move(*m_noted);
    m_noted.reset();
    BoardRecord& record = noted.record;
    (record.exitCode == 0 ? m_passed : m_failed) += 1;
    std::vector<std::string> lines { PaneLine(record, noted.reason) };
    if (m_logPath.empty())
        return lines;
    // Looked up once per book, at the first record written.
    if (m_host.empty())
        m_host = HostName();
    record.host = m_host;
    const bool written = (m_log.IsOpen() || m_log.Open(m_logPath)) && m_log.Append(BoardLogLine(record));
    if (!written) {
        lines.push_back(std::string(formtexts::kLogNotWritten) + m_logPath + ": " + m_log.LastError());
        // Opened anew for the next board: the folder may be there again by then.
        m_log.Close();
    }
    return lines;
}

void BoardBook::ResetCounts()
{
    m_passed = 0;
    m_failed = 0;
}

std::string BoardBook::CountsText() const
{
    return std::string(formtexts::kPassedCount) + std::to_string(m_passed) + std::string(formtexts::kCountSeparator)
        + std::string(formtexts::kFailedCount) + std::to_string(m_failed);
}

std::string PaneLine(const BoardRecord& record, const std::string& reason)
{
    // The log's own time, to the second, with a blank for the "T" and no zone letter.
    std::string time = UtcTimeText(record.time).substr(0, 19);
    // Index 10 is the 'T' in a text such as 2024-05-17T08:09:10, kept to 19 characters.
    time[10] = ' ';
    std::string line = time + " UTC  " + record.port + "  " + std::string(OutcomeWord(record.outcome)) + "  " + record.hexFile;
    if (!reason.empty())
        line += "  (" + reason + ")";
    return line;
}
