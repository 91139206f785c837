#include "cli/TraceFile.h"

bool TraceFile::Open(const std::string& path)
{
    m_file.reset(std::fopen(path.c_str(), "w"));
    if (!m_file)
        return false;
    std::fputs("# seconds since start, direction (PC> sent, <TG received), bytes in hex\n", m_file.get());
    return true;
}

PortTrace TraceFile::Sink()
{
    return [this](TraceDirection direction, std::span<const std::uint8_t> bytes) {
        if (!m_file)
            return;
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
        std::fprintf(m_file.get(), "%11.6f %s", seconds, direction == TraceDirection::Sent ? "PC>" : "<TG");
        for (const std::uint8_t byte : bytes)
            std::fprintf(m_file.get(), " %02X", byte);
        std::fputc('\n', m_file.get());
    };
}
