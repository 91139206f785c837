#include "engine/HostName.h"

#include "serial/Win32Text.h"

#include <windows.h>

// Returns the name from GetComputerNameW converted to UTF-8, or empty when the call fails.
std::string HostName()
{
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] {};
    DWORD length = MAX_COMPUTERNAME_LENGTH + 1;
    if (!::GetComputerNameW(name, &length))
        return {};
    return Utf8FromWide(std::wstring_view(name, length));
}
