/*
 * Writes a port trace as lines of text. Open creates the file and writes its header at once, Sink
 * returns a callback that adds one line per transfer, and Close flushes the file and closes it.
 * Fail keeps the first errno and stops further writing, so Complete and Close report any loss.
 */
#include "cli/TraceFile.h"

#include "engine/File.h"

#include <cerrno>

bool TraceFile::Open(const std::string& path)
{
    m_failed = false;
    m_errno = 0;
    m_file.reset(OpenCFile(path, "w"));
    if (!m_file) {
        Fail();
        return false;
    }
    // Written out at once, so that a file that takes nothing (a full disk) is refused here.
    if (std::fputs("# seconds since start, direction (PC> sent, <TG received), bytes in hex\n", m_file.get()) < 0
        || std::fflush(m_file.get()) != 0) {
        Fail();
        m_file.reset();
        return false;
    }
    return true;
}

PortTrace TraceFile::Sink()
{
    // The callback captures this, so the TraceFile must outlive every use of the sink.
    return [this](TraceDirection direction, std::span<const std::uint8_t> bytes) {
        if (!m_file || m_failed)
            return;
        // For example, bytes 3A 10 sent 1.5 s after the start become "   1.500000 PC> 3A 10".
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
        bool written
            = std::fprintf(m_file.get(), "%11.6f %s", seconds, direction == TraceDirection::Sent ? "PC>" : "<TG") >= 0;
        for (const std::uint8_t byte : bytes)
            written = written && std::fprintf(m_file.get(), " %02X", byte) >= 0;
        written = written && std::fputc('\n', m_file.get()) != EOF;
        if (!written || std::ferror(m_file.get()))
            Fail();
    };
}

bool TraceFile::Close()
{
    if (m_file && std::fflush(m_file.get()) != 0)
        Fail();
    // Released first so that the Closer does not close the same file a second time.
    if (m_file && std::fclose(m_file.release()) != 0)
        Fail();
    return !m_failed;
}

void TraceFile::Fail()
{
    // Only the first failure's errno is kept, so a later failure cannot hide the cause.
    if (!m_failed)
        m_errno = errno;
    m_failed = true;
}
