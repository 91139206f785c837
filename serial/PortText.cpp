#include "serial/PortText.h"

#include <cctype>
#include <charconv>

std::string PortPathFromNumber(int portNumber)
{
    if (portNumber < 1)
        return {};
    return "/dev/ttyS" + std::to_string(portNumber - 1);
}

std::string PortPathFromText(std::string_view text)
{
    if (!text.empty() && text.front() == '/')
        return std::string(text);
    if (text.size() < 4)
        return {};
    for (std::size_t i = 0; i < 3; ++i) {
        if (std::toupper(static_cast<unsigned char>(text[i])) != "COM"[i])
            return {};
    }
    const std::string_view digits = text.substr(3);
    int number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (error != std::errc() || end != digits.data() + digits.size())
        return {};
    return PortPathFromNumber(number);
}
