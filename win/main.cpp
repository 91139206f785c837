// dk4xx-loader.exe: the desktop window of the Tolvane DK4xx PC Loader on Windows.
#include "serial/Win32Text.h"
#include "win/TolvaneLoaderPCApp.h"

#include <windows.h>

#include <shellapi.h>

#include <string>
#include <vector>

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand)
{
    int count = 0;
    LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    for (int n = 1; wide != nullptr && n < count; ++n)
        arguments.push_back(Utf8FromWide(wide[n]));
    ::LocalFree(wide);
    CTolvaneLoaderPCApp theApp(instance);
    return theApp.Run(arguments, showCommand);
}
