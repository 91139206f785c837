#include "cli/Console.h"

#include "serial/Win32Text.h"

#include <windows.h>

#include <io.h>
#include <cstdlib>
#include <shellapi.h>

namespace {

// The console's code page before the loader set its own; it stays with the console window.
UINT g_previousOutputCodePage = 0;

void RestoreOutputCodePage()
{
    if (g_previousOutputCodePage != 0)
        ::SetConsoleOutputCP(g_previousOutputCodePage);
}

HANDLE HandleOf(std::FILE* stream)
{
    const int fd = ::_fileno(stream);
    return fd < 0 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
}

void AllowEscapeSequences(DWORD standardHandle)
{
    const HANDLE console = ::GetStdHandle(standardHandle);
    DWORD mode = 0;
    if (console != INVALID_HANDLE_VALUE && ::GetConsoleMode(console, &mode))
        ::SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

} // namespace

void PrepareConsole()
{
    // The loader's texts are UTF-8 (a file name in any language); the console shows them as such
    // while the loader runs, and the console window gets its own code page back at the end.
    g_previousOutputCodePage = ::GetConsoleOutputCP();
    if (g_previousOutputCodePage != 0 && ::SetConsoleOutputCP(CP_UTF8))
        std::atexit(RestoreOutputCodePage);
    // The status lines of a gang are redrawn in place with the escape sequences a terminal takes;
    // a console older than Windows 10 shows them as text, as it shows a redirected output.
    AllowEscapeSequences(STD_OUTPUT_HANDLE);
    AllowEscapeSequences(STD_ERROR_HANDLE);
}

std::vector<std::string> ProgramArguments(int argc, char** argv)
{
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (wide == nullptr)
        return std::vector<std::string>(argv, argv + argc);
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i)
        arguments.push_back(Utf8FromWide(wide[i]));
    ::LocalFree(wide);
    return arguments;
}

bool IsTerminal(std::FILE* stream)
{
    // A console, not merely a character device: the null device is one too.
    const HANDLE handle = HandleOf(stream);
    DWORD mode = 0;
    return handle != INVALID_HANDLE_VALUE && ::GetFileType(handle) == FILE_TYPE_CHAR
        && ::GetConsoleMode(handle, &mode) != 0;
}

std::size_t TerminalColumns(std::FILE* stream)
{
    CONSOLE_SCREEN_BUFFER_INFO info {};
    if (!::GetConsoleScreenBufferInfo(HandleOf(stream), &info) || info.srWindow.Right <= info.srWindow.Left)
        return 80;
    return static_cast<std::size_t>(info.srWindow.Right - info.srWindow.Left + 1);
}
