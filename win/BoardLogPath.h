#pragma once
#include <string>

// Where the window's board log goes: boards.jsonl in the user's own data folder on this machine,
// %LOCALAPPDATA%\Local AppWizard-Generated Applications\TolvaneLoaderPC, which is made when it is
// not there (the Qt window keeps it in the same place of its platform). UTF-8; empty when Windows
// names no such folder.
std::string BoardLogPath();
