#include "engine/HostName.h"

#include <windows.h>

std::string HostName()
{
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] {};
    DWORD length = MAX_COMPUTERNAME_LENGTH + 1;
    if (!::GetComputerNameW(name, &length))
        return {};
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, name, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, name, static_cast<int>(length), out.data(), size, nullptr, nullptr);
    return out;
}
