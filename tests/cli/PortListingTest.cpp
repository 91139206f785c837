// dk4xx-load --list-ports: the listing's layout, and the option itself on this machine.
#include "cli/PortListing.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

TEST(PortListing, EachPortOnItsLineWithItsByIdNamesBelow)
{
    const std::vector<PortInfo> ports {
        { "/dev/ttyS0", {}, "serial port COM1" },
        { "/dev/ttyUSB12",
            { "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1-if00-port0", "/dev/serial/by-id/usb-bench-slot-3" },
            "FTDI FT232R USB UART (USB 0403:6001)" },
    };
    EXPECT_EQ(PortListingText(ports),
        "/dev/ttyS0     serial port COM1\n"
        "/dev/ttyUSB12  FTDI FT232R USB UART (USB 0403:6001)\n"
        "               /dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1-if00-port0\n"
        "               /dev/serial/by-id/usb-bench-slot-3\n");
    EXPECT_EQ(PortListingText({}), "no serial ports found\n");
}

// Which ports there are depends on the machine; the shape of the answer does not.
TEST(PortListing, OptionNeedsNoHexFileAndSucceeds)
{
    ChildProcess list(Launch { .argv = { DK4XX_LOAD_PATH, "--list-ports" } });
    ASSERT_EQ(list.Wait(std::chrono::seconds(10)), 0) << list.Stderr();
    EXPECT_EQ(list.Stderr(), "");
    const std::string out = list.Stdout();
    if (out == "no serial ports found\n")
        return;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line))
        EXPECT_TRUE(line.starts_with("/dev/tty") || line.find(" /dev/serial/by-id/") != std::string::npos) << line;
}

// --list-ports loads nothing: a file or a port given with it is refused, not passed over.
TEST(PortListing, OptionRefusesWhatWouldSuggestALoad)
{
    TempDir dir;
    for (const std::vector<std::string>& extra : std::vector<std::vector<std::string>> {
             { "firmware.hex" }, { "-p", "COM1" }, { "--simulate" }, { "--simulate", "2", "firmware.hex" } }) {
        std::vector<std::string> args { DK4XX_LOAD_PATH, "--list-ports" };
        args.insert(args.end(), extra.begin(), extra.end());
        ChildProcess list(Launch { .argv = args, .folder = dir.Path() });
        EXPECT_EQ(list.Wait(std::chrono::seconds(10)), 2) << extra.front();
        EXPECT_EQ(list.Stdout(), "") << extra.front();
        EXPECT_EQ(list.Stderr(),
            "dk4xx-load: --list-ports lists the serial ports and loads nothing: give it without FILE.hex, --port and "
            "--simulate\n");
    }
}

} // namespace
