/*
 * POSIX wording of the port advice: a port is shown together with the device it was opened as, and
 * a permission failure names the group that owns the device, so the user is told which group to
 * join.
 */
#include "cli/PortAdvicePlatform.h"

#include <grp.h>
#include <sys/stat.h>

#include <array>

namespace {

std::string OwningGroup(const std::string& path)
{
    struct stat info { };
    // No device path, or a stat that fails, falls back to the name dialout.
    if (path.empty() || ::stat(path.c_str(), &info) != 0)
        return "dialout";
    // The reentrant form: the ports of a gang may fail at the same time on their own threads.
    group entry {};
    group* owner = nullptr;
    std::array<char, 4096> buffer {};
    // A lookup that fails or finds no entry for the group id, including one whose entry does not
    // fit the 4096-byte buffer, also falls back to dialout.
    if (::getgrgid_r(info.st_gid, &entry, buffer.data(), buffer.size(), &owner) == 0 && owner != nullptr)
        return owner->gr_name;
    return "dialout";
}

} // namespace

std::string PortNameForUser(const std::string& portText, const PortFailure& failure)
{
    // Example: COM1 tried as /dev/ttyS0 shows as "COM1 (/dev/ttyS0)"; a device path given as it
    // was tried shows only once.
    if (failure.portTried.empty() || failure.portTried == portText)
        return portText;
    return portText + " (" + failure.portTried + ")";
}

std::string NoPortAdvice(const std::string& portText)
{
    return "'" + portText
        + "' names no port: give COMn (n from 1), a device path such as /dev/ttyUSB0, or a name from "
          "/dev/serial/by-id (dk4xx-load --list-ports shows the ports present)";
}

std::string PermissionAdvice(const std::string& name, const PortFailure& failure)
{
    const std::string group = OwningGroup(failure.portTried);
    const std::string reason = failure.systemText.empty() ? "permission denied" : failure.systemText;
    return "cannot open " + name + ": " + reason + ". You are not in the group that owns the device (" + group
        + "): run 'sudo usermod -aG " + group + " $USER' and log in again";
}

std::string BusyAdvice(const std::string& name, const PortFailure& failure)
{
    const std::string why = failure.systemText.empty() ? "" : " (" + failure.systemText + ")";
    return "cannot open " + name + ": it is held by another program, a terminal program or another loader" + why
        + ". Close that program and try again";
}
