// The advice dk4xx-load.exe gives when a COM port cannot be opened or set up: Windows' own names
// and words, and what a Windows user can do.
#include "cli/PortAdviceCheck.h"
#include "engine/PortFailure.h"
#include "serial/ComPort.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(PortAdviceWin32, EachFailureNamesThePortAndSaysWhatToDo)
{
    const AdviceCase cases[] = {
        { "a Linux device path", "/dev/ttyUSB0", { "", PortError::InvalidPort, "" }, false,
            { "is a Linux device path", "give the port as COMn", "Device Manager under Ports (COM & LPT)" } },
        { "a text that names no port", "COMx", { "", PortError::InvalidPort, "" }, false,
            { "names no port", "give COMn", "--list-ports" } },
        { "an absent port", "COM7",
            { "\\\\.\\COM7", PortError::NoSuchDevice, "The system cannot find the file specified." }, false,
            { "cannot open COM7: no such device", "Check the port name", "plugged in" } },
        // Windows answers the open of a port that another program holds with "Access is denied".
        { "another program's port", "COM5", { "\\\\.\\COM5", PortError::Busy, "Access is denied." }, false,
            { "in use by another program", "Close that program and try again" } },
        { "a port this user may not open", "COM5", { "\\\\.\\COM5", PortError::PermissionDenied, "Access is denied." },
            false, { "Windows does not let this user open it", "ask an administrator" } },
        { "no serial device", "COM9", { "\\\\.\\COM9", PortError::NotATerminal, "Incorrect function." }, false,
            { "not a serial device", "Give the serial port the target is on" } },
        { "line settings refused", "COM3", { "\\\\.\\COM3", PortError::Unsupported, "The parameter is incorrect." },
            true, { "cannot set up COM3", "Check that it is a serial port" } },
    };
    for (const AdviceCase& c : cases) {
        ExpectAdvice(c);
        EXPECT_EQ(PortAdvice(c.portText, c.failure, c.setupFailed).find("\\\\.\\"), std::string::npos)
            << "the port as the user knows it: " << c.name;
    }
}

// The advice on a port that is not there, from the failure a real open reports.
TEST(PortAdviceWin32, AnAbsentPortInWindowsOwnWords)
{
    CComPort port;
    ASSERT_TRUE(port.Create());
    ASSERT_FALSE(port.Open(250));
    const PortFailure failure = DescribePortFailure(port);
    ASSERT_FALSE(failure.systemText.empty());
    ExpectAdvice({ "COM250", "COM250", failure, false, { "no such device", "Check the port name" } });
}

} // namespace
