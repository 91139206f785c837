#pragma once
#include <string>
#include <vector>

// What dk4xx-loader.exe is started with: --simulate, --help, --version, at most one file name (the
// document to open), and for a picture of the bench, as the Qt window takes them: --hex FILE (the
// HEX file chosen at start) and --boards N (Load and Verify on N boards once the window is ready).
struct WindowCommandLine {
    bool simulate = false;
    bool help = false;
    bool version = false;
    std::string document; // empty: a new document
    std::string hexFile; // empty: none chosen at start
    int boards = 0; // 0: none run at start
    std::string error; // what is wrong with the command line; empty when nothing is
};

// The arguments after the program's name, UTF-8.
WindowCommandLine ParseWindowCommandLine(const std::vector<std::string>& arguments);
// The text --help shows.
std::string WindowUsageText();
