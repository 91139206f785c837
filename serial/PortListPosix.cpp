/*
 * Lists the serial ports of a Linux machine from a device folder and a sysfs tree. Device nodes
 * named ttyS, ttyUSB or ttyACM followed by nothing but a decimal number become candidates, sorted
 * by kind and then by number. A ttyS candidate is kept only when a UART is judged to be behind it.
 * Each port collects the by-id links that resolve to the same canonical node, and gets a
 * description: a COM number for ttyS, the USB descriptor strings for the others.
 */
#include "serial/PortList.h"

#include "serial/SysfsFile.h"
#include "serial/UniqueFd.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <filesystem>
#include <map>
#include <optional>
#include <string_view>
#include <tuple>

namespace {

namespace fs = std::filesystem;

// The kinds of serial device a DK4xx may hang off, in the order they are listed.
constexpr std::array<std::string_view, 3> kPrefixes { "ttyS", "ttyUSB", "ttyACM" };

// kind is an index into kPrefixes and orders the list before number does; name is the node's file
// name as found.
struct Candidate {
    std::size_t kind = 0;
    unsigned number = 0;
    std::string name;
};

std::optional<Candidate> CandidateFromName(const std::string& name)
{
    for (std::size_t kind = 0; kind < kPrefixes.size(); ++kind) {
        const std::string_view prefix = kPrefixes[kind];
        // The name must be longer than the prefix, so a bare "ttyS" is skipped.
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0)
            continue;
        unsigned number = 0;
        const char* first = name.data() + prefix.size();
        const char* last = name.data() + name.size();
        const auto [end, error] = std::from_chars(first, last, number);
        // from_chars must consume the rest of the name: "ttyS10" gives kind 0, number 10, while
        // "ttyS1a" and "ttyS-1" are rejected.
        if (error == std::errc() && end == last)
            return Candidate { kind, number, name };
    }
    return std::nullopt;
}

std::vector<Candidate> DeviceNodes(const std::string& devRoot)
{
    std::vector<Candidate> found;
    std::error_code error;
    // A missing or unreadable folder sets error and the loop runs zero times, giving an empty
    // list.
    for (const auto& entry : fs::directory_iterator(devRoot, error)) {
        std::error_code typeError;
        // A node whose type cannot be read is not taken for a directory and is still examined.
        if (entry.is_directory(typeError))
            continue;
        if (auto candidate = CandidateFromName(entry.path().filename().string()))
            found.push_back(std::move(*candidate));
    }
    std::sort(found.begin(), found.end(),
        [](const Candidate& a, const Candidate& b) { return std::tie(a.kind, a.number) < std::tie(b.kind, b.number); });
    return found;
}

std::optional<int> UartTypeByIoctl(const std::string& devicePath)
{
    const UniqueFd fd(::open(devicePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    serial_struct info {};
    if (!fd.Valid() || ::ioctl(fd.Get(), TIOCGSERIAL, &info) != 0)
        return std::nullopt;
    return info.type;
}

// The 8250 driver registers its legacy ports (ttyS0 to ttyS3 and more) whether or not a UART
// answers there; such a port's UART type is "unknown".
bool HasUart(const Candidate& port, const PortRoots& roots)
{
    const std::string classDir = roots.sys + "/class/tty/" + port.name;
    std::string type;
    // The sysfs type file holds the UART type as decimal text, so it is compared with PORT_UNKNOWN
    // written out the same way.
    if (ReadSysfsText(classDir + "/type", type) == SysfsStatus::Ok)
        return type != std::to_string(PORT_UNKNOWN);
    if (const auto ioctlType = UartTypeByIoctl(roots.dev + "/" + port.name))
        return *ioctlType != PORT_UNKNOWN;
    // Neither is open to this user: keep every port but those of the legacy probe.
    std::error_code error;
    // Last resort: a port whose sysfs device lies under the serial8250 platform device is dropped,
    // and so is a port whose device link cannot be resolved.
    const fs::path device = fs::canonical(classDir + "/device", error);
    return !error && device.string().find("/serial8250") == std::string::npos;
}

std::string ReadAttribute(const fs::path& dir, const char* name)
{
    std::string text;
    // A failed read gives an empty string, which Describe treats as an absent attribute.
    if (ReadSysfsText((dir / name).string(), text) != SysfsStatus::Ok)
        return {};
    return text;
}

// The USB device a tty hangs off: the nearest folder above its device that has a vendor id
// (a ttyUSB's device is the usb-serial port, a ttyACM's the interface).
std::optional<fs::path> UsbDeviceDir(const Candidate& port, const PortRoots& roots)
{
    std::error_code error;
    // Both paths are made canonical so the climb can stop at the sysfs root itself, even when
    // roots.sys is a link.
    const fs::path sysRoot = fs::canonical(roots.sys, error);
    if (error)
        return std::nullopt;
    fs::path dir = fs::canonical(roots.sys + "/class/tty/" + port.name + "/device", error);
    if (error)
        return std::nullopt;
    // Climbs one parent at a time; has_relative_path stops the climb at the filesystem root when
    // the device lies outside sysRoot.
    for (; dir.has_relative_path() && dir != sysRoot; dir = dir.parent_path()) {
        if (fs::exists(dir / "idVendor", error))
            return dir;
    }
    return std::nullopt;
}

std::string Describe(const Candidate& port, const PortRoots& roots)
{
    // ttyS ports count from COM1: ttyS0 gives "serial port COM1", ttyS3 "serial port COM4".
    if (kPrefixes[port.kind] == "ttyS")
        return "serial port COM" + std::to_string(port.number + 1);
    const auto usb = UsbDeviceDir(port, roots);
    if (!usb)
        return "USB serial device";
    std::string names = ReadAttribute(*usb, "manufacturer");
    const std::string product = ReadAttribute(*usb, "product");
    if (!product.empty())
        names += (names.empty() ? "" : " ") + product;
    const std::string ids = "USB " + ReadAttribute(*usb, "idVendor") + ":" + ReadAttribute(*usb, "idProduct");
    // With manufacturer "A", product "B" and ids 1234 and abcd this gives "A B (USB 1234:abcd)";
    // with neither name it is just "USB 1234:abcd".
    return names.empty() ? ids : names + " (" + ids + ")";
}

// Each by-id link's final target, and the links themselves as the user would type them.
std::multimap<fs::path, std::string> ByIdLinks(const std::string& devRoot)
{
    std::multimap<fs::path, std::string> links;
    const fs::path byId = fs::path(devRoot) / "serial/by-id";
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(byId, error)) {
        std::error_code resolveError;
        // Links that do not resolve are left out; several links may lead to one node, hence the
        // multimap.
        const fs::path target = fs::canonical(entry.path(), resolveError);
        if (!resolveError)
            links.emplace(target, entry.path().string());
    }
    return links;
}

} // namespace

std::vector<PortInfo> ListSerialPorts(const PortRoots& roots)
{
    const auto links = ByIdLinks(roots.dev);
    std::vector<PortInfo> ports;
    for (const Candidate& candidate : DeviceNodes(roots.dev)) {
        if (kPrefixes[candidate.kind] == "ttyS" && !HasUart(candidate, roots))
            continue;
        PortInfo port;
        port.devicePath = roots.dev + "/" + candidate.name;
        std::error_code error;
        // When the node itself cannot be resolved, the port gets no by-id names.
        const fs::path node = fs::canonical(port.devicePath, error);
        const auto [first, last] = links.equal_range(node);
        for (auto link = first; !error && link != last; ++link)
            port.byIdNames.push_back(link->second);
        // Sorted so the first name, the one PortNameOf returns, does not depend on folder order.
        std::sort(port.byIdNames.begin(), port.byIdNames.end());
        port.description = Describe(candidate, roots);
        ports.push_back(std::move(port));
    }
    return ports;
}
