#include "serial/PortText.h"

#include <cctype>
#include <charconv>
#include <filesystem>

std::string PortPathFromNumber(int portNumber)
{
    if (portNumber < 1)
        return {};
    return "/dev/ttyS" + std::to_string(portNumber - 1);
}

namespace {

// 0 when the text is no "COMn".
int ComNumber(std::string_view text)
{
    if (text.size() < 4)
        return 0;
    for (std::size_t i = 0; i < 3; ++i) {
        if (std::toupper(static_cast<unsigned char>(text[i])) != "COM"[i])
            return 0;
    }
    const std::string_view digits = text.substr(3);
    int number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (error != std::errc() || end != digits.data() + digits.size() || number < 1)
        return 0;
    return number;
}

// A plain file name only: nothing that could climb out of the folder.
std::string ByIdPath(std::string_view name, const std::string& devRoot)
{
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos
        || name.find('\0') != std::string_view::npos) {
        return {};
    }
    const std::string path = devRoot + "/serial/by-id/" + std::string(name);
    std::error_code error;
    return std::filesystem::exists(path, error) ? path : std::string();
}

} // namespace

std::string PortPathFromText(std::string_view text, const std::string& devRoot)
{
    if (!text.empty() && text.front() == '/')
        return std::string(text);
    if (const int number = ComNumber(text); number > 0)
        return PortPathFromNumber(number);
    return ByIdPath(text, devRoot);
}
