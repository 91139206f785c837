#include "engine/HostName.h"

#include <unistd.h>

#include <array>

// Returns the name from gethostname, or empty when the call fails.
std::string HostName()
{
    std::array<char, 256> name {};
    if (::gethostname(name.data(), name.size() - 1) != 0)
        return {};
    return name.data();
}
