/*
 * Turns the program's arguments into a WindowCommandLine, returning at the first error with its
 * message set, and supplies the usage text.
 */
#include "win/WindowCommandLine.h"

#include <charconv>

namespace {

// The most boards --boards runs: a picture needs a few.
constexpr int kMostBoards = 1000;

// The number of boards, or 0 when the text is none from 1 to kMostBoards.
int BoardsFrom(const std::string& text)
{
    int boards = 0;
    // "12" gives 12; "12x" stops at x, so end falls short and it counts as none; "0" and "1001"
    // parse but are out of range, giving 0.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), boards);
    const bool whole = error == std::errc() && end == text.data() + text.size();
    return whole && boards >= 1 && boards <= kMostBoards ? boards : 0;
}

} // namespace

WindowCommandLine ParseWindowCommandLine(const std::vector<std::string>& arguments)
{
    WindowCommandLine line;
    bool optionsEnded = false;
    for (std::size_t n = 0; n < arguments.size(); ++n) {
        const std::string& argument = arguments[n];
        // A lone "-" is no option and so becomes the document; after "--" every argument is
        // treated as one, even one starting with a dash.
        const bool option = !optionsEnded && argument.size() > 1 && argument[0] == '-';
        const bool valueFollows = n + 1 < arguments.size();
        if (option && argument == "--") {
            optionsEnded = true;
        } else if (option && argument == "--simulate") {
            line.simulate = true;
        } else if (option && (argument == "--help" || argument == "-h")) {
            line.help = true;
        } else if (option && argument == "--version") {
            line.version = true;
        } else if (option && argument == "--hex") {
            // Only an empty value is refused; any non-empty next argument is taken as the file,
            // even one starting with a dash.
            if (!valueFollows || arguments[n + 1].empty()) {
                line.error = "--hex needs a HEX file";
                return line;
            }
            line.hexFile = arguments[++n];
        } else if (option && argument == "--boards") {
            // Without a following value boards stays 0, so one error covers a missing and a bad
            // count; the value is skipped only once accepted.
            line.boards = valueFollows ? BoardsFrom(arguments[n + 1]) : 0;
            if (line.boards == 0) {
                line.error = "--boards needs a number of boards from 1 to " + std::to_string(kMostBoards);
                return line;
            }
            ++n;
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
    return "Usage: dk4xx-loader [--simulate] [--hex FILE] [--boards N] [document]\n"
           "Loads an Intel HEX file into a Tolvane DK4xx target over a serial line.\n"
           "\n"
           "--simulate\tStart with the built-in simulated target; Connect Target powers it up.\n"
           "--hex FILE\tChoose FILE as the HEX file at start.\n"
           "--boards N\tWith --simulate and --hex, run Load and Verify on N boards once the window is ready.\n"
           "--help\tShow this text.\n"
           "--version\tShow the program's version.\n"
           "document\tA file to open as the document.";
}
