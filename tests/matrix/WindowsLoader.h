#pragma once
// The fault matrix with the Windows loader under Wine (scripts/test-windows): dk4xx-load.exe runs
// through Wine against the same simulated targets, each target's pseudo-terminal reached as a COM
// port, a link in the Wine prefix's dosdevices folder. Set by the environment:
//   DK4XX_MATRIX_LOADER   the loader to run in place of the Linux build's (dk4xx-load.exe)
//   DK4XX_MATRIX_LAUNCHER the program that runs it (wine)
//   DK4XX_MATRIX_COM_LINKS the folder of COM port links (the prefix's dosdevices)

#include "FaultMatrix.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace matrix {

class LoaderUnderTest {
public:
    // The Linux build's loader, unless the environment names another.
    static const LoaderUnderTest& Get(const std::string& linuxLoader)
    {
        static const LoaderUnderTest loader(linuxLoader);
        return loader;
    }

    bool UnderWine() const { return !m_comLinks.empty(); }

    // The command that runs the loader, before its arguments.
    const std::vector<std::string>& Command() const { return m_command; }

    // Why a row does not apply to the Windows loader; empty when it does.
    std::string WhyNot(const Row& row) const
    {
        if (!UnderWine())
            return {};
        if (row.setting == Setting::PortHeld)
            return "Wine keeps no COM port exclusive; the busy port is tested through the error mapping";
        if (row.setting == Setting::ReadOnlyFolder)
            return "Wine runs only as the owner of its prefix";
        if (row.setting == Setting::FileSizeLimit)
            return "Windows has no file size limit";
        if (row.strike == Strike::Signal && row.signal != SIGINT)
            return "Windows has no such signal; Ctrl-C (SIGINT under Wine) and the console's events stand for them";
        return {};
    }

    // A program's output with its lines ended as on Linux: a Windows program ends them with
    // "\r\n" in a file or a pipe, as Windows programs do.
    static std::string Lines(const std::string& text)
    {
        std::string lines;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
                lines += text[i];
        }
        return lines;
    }

    // The port that reaches a target's line: the line itself on Linux, a COM port linked to it
    // under Wine. The link goes with the object.
    class Port {
    public:
        Port(const LoaderUnderTest& loader, const std::string& line)
        {
            if (!loader.UnderWine()) {
                m_name = line;
                return;
            }
            // The first free number: making the link claims it, also against the rows that other
            // test processes run at the same time.
            for (int number = kFirstPort; number <= kLastPort; ++number) {
                const auto link = std::filesystem::path(loader.m_comLinks) / ("com" + std::to_string(number));
                std::error_code error;
                std::filesystem::create_symlink(line, link, error);
                if (!error) {
                    m_link = link;
                    m_name = "COM" + std::to_string(number);
                    return;
                }
            }
        }
        ~Port()
        {
            std::error_code ignored;
            if (!m_link.empty())
                std::filesystem::remove(m_link, ignored);
        }
        Port(const Port&) = delete;
        Port& operator=(const Port&) = delete;

        const std::string& Name() const { return m_name; }

    private:
        // Above the ports Wine makes for the machine's own serial devices.
        static constexpr int kFirstPort = 20;
        static constexpr int kLastPort = 255;
        std::string m_name;
        std::filesystem::path m_link;
    };

private:
    explicit LoaderUnderTest(const std::string& linuxLoader)
    {
        const char* loader = std::getenv("DK4XX_MATRIX_LOADER");
        const char* launcher = std::getenv("DK4XX_MATRIX_LAUNCHER");
        const char* links = std::getenv("DK4XX_MATRIX_COM_LINKS");
        if (launcher != nullptr && *launcher != '\0')
            m_command.emplace_back(launcher);
        m_command.emplace_back(loader != nullptr && *loader != '\0' ? loader : linuxLoader);
        if (links != nullptr)
            m_comLinks = links;
    }

    std::vector<std::string> m_command;
    std::string m_comLinks;
};

} // namespace matrix
