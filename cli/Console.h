#pragma once
// The console the loader talks to, as each platform has it (ConsolePosix.cpp, ConsoleWin32.cpp).

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

// Makes the console take what the loader writes as it means it: UTF-8 text, and the escape
// sequences that redraw a status line in place. Called once, at start.
void PrepareConsole();

// The program's arguments as UTF-8 text, whatever the platform handed main (Windows hands it in
// the local code page; the wide command line has every character).
std::vector<std::string> ProgramArguments(int argc, char** argv);

// The stream is a console or terminal a user watches, where a line may be redrawn in place;
// false for a file, a pipe or the null device.
bool IsTerminal(std::FILE* stream);

// How many characters a line of the terminal holds; 80 when it cannot be told.
std::size_t TerminalColumns(std::FILE* stream);
