#include "serial/SystemError.h"

#include <array>
#include <cerrno>
#include <cstring>

namespace {

// strerror_r comes in two forms: GNU's returns the text, POSIX's fills the buffer.
[[maybe_unused]] const char* TextOf(const char* returned, const char*)
{
    return returned;
}

[[maybe_unused]] const char* TextOf(int, const char* buffer)
{
    return buffer;
}

} // namespace

std::string SystemErrorText(int code)
{
    // Not strerror: the ports of a gang may fail at once, each on its own thread.
    std::array<char, 256> buffer {};
    return TextOf(::strerror_r(code, buffer.data(), buffer.size()), buffer.data());
}

int InvalidArgumentCode()
{
    return EINVAL;
}

int NotOpenCode()
{
    return EBADF;
}
