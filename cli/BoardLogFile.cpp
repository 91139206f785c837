/*
 * Appends one formatted line per board record under one mutex, so the ports' threads never
 * interleave lines; Open reads the host name once and Write stamps every record with it.
 */
#include "cli/BoardLogFile.h"

#include "engine/HostName.h"

bool BoardLogFile::Open(const std::string& path)
{
    const std::lock_guard lock(m_mutex);
    m_host = HostName();
    return m_file.Open(path);
}

bool BoardLogFile::Write(BoardRecord record)
{
    record.host = m_host;
    record.program = "dk4xx-load";
    const std::string line = BoardLogLine(record);
    const std::lock_guard lock(m_mutex);
    return m_file.Append(line);
}

std::string BoardLogFile::LastError() const
{
    const std::lock_guard lock(m_mutex);
    return m_file.LastError();
}
