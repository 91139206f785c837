#include "cli/SamePortTwice.h"

#include "serial/PortText.h"

#include <filesystem>

namespace {

// The path a port text names; a text that names no port at all stays as it is, so that two equal
// ones are still found.
std::string PathOf(const std::string& portText)
{
    const std::string path = PortPathFromCommandLine(portText);
    return path.empty() ? portText : path;
}

// Links are followed: a by-id name is the device it points to.
std::string Resolved(const std::string& path)
{
    std::error_code error;
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(path, error);
    return error ? path : resolved.string();
}

bool SamePort(const std::string& a, const std::string& b)
{
    return a == b || Resolved(a) == Resolved(b);
}

} // namespace

std::string SamePortTwice(const std::vector<std::string>& portTexts)
{
    for (std::size_t later = 1; later < portTexts.size(); ++later) {
        for (std::size_t earlier = 0; earlier < later; ++earlier) {
            if (!SamePort(PathOf(portTexts[earlier]), PathOf(portTexts[later])))
                continue;
            const std::string& first = portTexts[earlier];
            const std::string& second = portTexts[later];
            if (first == second)
                return "--port " + first + " is given twice: each target needs a port of its own";
            return "--port " + first + " and --port " + second + " name the same port: each target needs a port of its own";
        }
    }
    return {};
}
