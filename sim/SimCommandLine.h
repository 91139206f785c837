#pragma once
// The dk4xx-target-sim command line: every option in one table, so parsing and --help agree.

#include <string>
#include <string_view>
#include <vector>

#include "sim/SimOptions.h"

namespace sim {

struct CommandLine {
    SimOptions options;
    std::string reportPath; // empty: no report file
    std::string imagePath; // empty: no image file
    bool help = false;
};

struct ParsedCommandLine {
    CommandLine commandLine;
    std::string error; // empty when the arguments were all understood
};

// `args` excludes the program name. Accepts "--name value" and "--name=value".
ParsedCommandLine ParseCommandLine(const std::vector<std::string_view>& args);

// One line per option.
std::string UsageText(std::string_view program);

} // namespace sim
