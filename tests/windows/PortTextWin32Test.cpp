// Both readings of a port text on Windows: a port is COMn, in the device namespace that COM10
// and above need; a Linux device path names nothing.
#include "serial/PortText.h"

#include <gtest/gtest.h>

namespace {

struct PortTextCase {
    const char* text;
    const char* commandLine;
    const char* resetCom;
};

class PortTextWin32Test : public ::testing::TestWithParam<PortTextCase> { };

TEST_P(PortTextWin32Test, NamesTheDevice)
{
    EXPECT_EQ(PortPathFromCommandLine(GetParam().text), GetParam().commandLine);
    EXPECT_EQ(PortPathFromResetComText(GetParam().text), GetParam().resetCom);
}

INSTANTIATE_TEST_SUITE_P(Texts, PortTextWin32Test,
    ::testing::Values(PortTextCase { "COM1", "\\\\.\\COM1", "\\\\.\\COM1" },
        PortTextCase { "COM12", "\\\\.\\COM12", "\\\\.\\COM12" }, PortTextCase { "com3", "\\\\.\\COM3", "\\\\.\\COM3" },
        PortTextCase { "COM123", "\\\\.\\COM123", "\\\\.\\COM1" }, PortTextCase { "COMx", "", "" },
        PortTextCase { "COM0", "", "" }, PortTextCase { "", "", "\\\\.\\COM1" },
        PortTextCase { "/dev/ttyUSB0", "", "" },
        PortTextCase { "usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0", "", "\\\\.\\COM1" }));

TEST(PortTextWin32, LinuxDevicePathsAreToldApart)
{
    EXPECT_TRUE(IsDevicePathText("/dev/ttyUSB0"));
    EXPECT_FALSE(IsDevicePathText("COM3"));
    EXPECT_EQ(ComPortPath(0), "");
    EXPECT_EQ(ComPortPath(256), "\\\\.\\COM256");
}

} // namespace
