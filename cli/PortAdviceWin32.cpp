/*
 * Windows wording of the port advice: the port is shown as the user gave it, a Linux device path
 * gets a hint of its own, and the busy advice allows that Windows may simply be refusing this
 * user.
 */
#include "cli/PortAdvicePlatform.h"

#include "serial/PortText.h"

std::string PortNameForUser(const std::string& portText, const PortFailure&)
{
    // \\.\COMn says nothing that COMn does not.
    return portText;
}

std::string NoPortAdvice(const std::string& portText)
{
    // A text taken for a Linux device path gets the COMn form as its advice, in place of the bare
    // "names no port".
    if (IsDevicePathText(portText)) {
        return "'" + portText
            + "' is a Linux device path: on Windows give the port as COMn, n from 1 (dk4xx-load --list-ports "
              "shows the ports present, as does Device Manager under Ports (COM & LPT))";
    }
    return "'" + portText
        + "' names no port: give COMn, n from 1 (dk4xx-load --list-ports shows the ports present, as does "
          "Device Manager under Ports (COM & LPT))";
}

std::string PermissionAdvice(const std::string& name, const PortFailure& failure)
{
    // An empty system text adds nothing; otherwise it goes in brackets after the reason.
    const std::string why = failure.systemText.empty() ? "" : " (" + failure.systemText + ")";
    return "cannot open " + name + ": Windows does not let this user open it" + why
        + ". Close any program that holds it, or ask an administrator for access, and try again";
}

std::string BusyAdvice(const std::string& name, const PortFailure& failure)
{
    // Windows answers an open of a port that another program holds with "Access is denied".
    const std::string why = failure.systemText.empty() ? "" : " (" + failure.systemText + ")";
    return "cannot open " + name + ": it is in use by another program (a terminal program or another loader), "
        + "or Windows does not let this user open it" + why + ". Close that program and try again";
}
