#include "win/WindowCommandLine.h"

WindowCommandLine ParseWindowCommandLine(const std::vector<std::string>& arguments)
{
    WindowCommandLine line;
    bool optionsEnded = false;
    for (const std::string& argument : arguments) {
        const bool option = !optionsEnded && argument.size() > 1 && argument[0] == '-';
        if (option && argument == "--") {
            optionsEnded = true;
        } else if (option && argument == "--simulate") {
            line.simulate = true;
        } else if (option && (argument == "--help" || argument == "-h")) {
            line.help = true;
        } else if (option && argument == "--version") {
            line.version = true;
        } else if (option) {
            line.error = "unknown option " + argument;
            return line;
        } else if (!line.document.empty()) {
            line.error = "one document at most";
            return line;
        } else {
            line.document = argument;
        }
    }
    return line;
}

std::string WindowUsageText()
{
    return "Usage: dk4xx-loader [--simulate] [document]\n"
           "Loads an Intel HEX file into a Tolvane DK4xx target over a serial line.\n"
           "\n"
           "--simulate\tStart with the built-in simulated target; Connect Target powers it up.\n"
           "--help\tShow this text.\n"
           "--version\tShow the program's version.\n"
           "document\tA file to open as the document.";
}
