#pragma once
#include <string>
#include <vector>

// What dk4xx-loader.exe is started with: --simulate, --help, --version, and at most one file
// name, the document to open.
struct WindowCommandLine {
    bool simulate = false;
    bool help = false;
    bool version = false;
    std::string document; // empty: a new document
    std::string error; // what is wrong with the command line; empty when nothing is
};

// The arguments after the program's name, UTF-8.
WindowCommandLine ParseWindowCommandLine(const std::vector<std::string>& arguments);
// The text --help shows.
std::string WindowUsageText();
