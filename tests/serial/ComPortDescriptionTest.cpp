// What the port list and the latency note make of what Windows tells of a COM port.
#include "serial/ComPortDescription.h"
#include "serial/PortText.h"

#include <gtest/gtest.h>

namespace {

// One port as Windows reports it, with the list entry and the latency verdict the code must make
// of it.
struct DescriptionCase {
    const char* name;
    ComPortDevice device;
    const char* description;
    LatencyResult latency;
};

class ComPortDescriptionTest : public ::testing::TestWithParam<DescriptionCase> { };

// Both checks run on the same device, so the text and the latency verdict are judged from one set
// of fields.
TEST_P(ComPortDescriptionTest, NamesThePortAndItsAdapter)
{
    EXPECT_EQ(DescribeComPort(GetParam().device), GetParam().description);
    EXPECT_EQ(AdapterLatencyOf(GetParam().device), GetParam().latency);
}

// The cases show the rules: the friendly name loses its "(COMn)" suffix, the maker goes in front
// unless the name already begins with it, the on-board port's standard-type maker is left out, and
// ids read from the hardware id follow in lower-case hex. A port known only by its name reads
// "serial port". A latency of 16 gives SetByUser, 1 gives Lowered, and no latency gives
// NotAnAdapter, even with an adapter's ids.
INSTANTIATE_TEST_SUITE_P(Ports, ComPortDescriptionTest,
    ::testing::Values(
        DescriptionCase { "FtdiAtItsDefault",
            { "COM5", "USB Serial Port (COM5)", "FTDI", "FTDIBUS\\COMPORT&VID_0403&PID_6001",
                "FTDIBUS\\VID_0403+PID_6001+A50285BIA\\0000", 16u },
            "FTDI USB Serial Port (USB 0403:6001)", LatencyResult::SetByUser },
        DescriptionCase { "FtdiLowered",
            { "COM5", "USB Serial Port (COM5)", "FTDI", "FTDIBUS\\COMPORT&VID_0403&PID_6015",
                "FTDIBUS\\VID_0403+PID_6015+X\\0000", 1u },
            "FTDI USB Serial Port (USB 0403:6015)", LatencyResult::Lowered },
        DescriptionCase { "FtdiWithoutTheSetting",
            { "COM6", "USB Serial Port (COM6)", "FTDI", "FTDIBUS\\COMPORT&VID_0403&PID_6001", "", std::nullopt },
            "FTDI USB Serial Port (USB 0403:6001)", LatencyResult::NotAnAdapter },
        DescriptionCase { "CdcAcmDevice",
            { "COM12", "USB Serial Device (COM12)", "Microsoft", "USB\\VID_2341&PID_0043&REV_0001",
                "USB\\VID_2341&PID_0043\\7543", std::nullopt },
            "Microsoft USB Serial Device (USB 2341:0043)", LatencyResult::NotAnAdapter },
        DescriptionCase { "OnBoardPort",
            { "COM1", "Communications Port (COM1)", "(Standard port types)", "ACPI\\PNP0501", "ACPI\\PNP0501\\0",
                std::nullopt },
            "Communications Port", LatencyResult::NotAnAdapter },
        DescriptionCase { "MakerAlreadyNamed",
            { "COM3", "Prolific USB-to-Serial Comm Port (COM3)", "Prolific", "USB\\VID_067B&PID_2303&REV_0300", "",
                std::nullopt },
            "Prolific USB-to-Serial Comm Port (USB 067b:2303)", LatencyResult::NotAnAdapter },
        DescriptionCase { "OnlyInTheRegistry", { "COM9", "", "", "", "", std::nullopt }, "serial port",
            LatencyResult::NotAnAdapter }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ComPortIds, AreReadFromEitherFormOfId)
{
    // One form joins its fields with "&", the other with "+"; both give the same pair.
    EXPECT_EQ(UsbIds("USB\\VID_0403&PID_6001&REV_0600"), std::make_pair(0x0403u, 0x6001u));
    EXPECT_EQ(UsbIds("FTDIBUS\\VID_0403+PID_6001+A50285BIA\\0000"), std::make_pair(0x0403u, 0x6001u));
    // Lower-case field names and hex digits read the same.
    EXPECT_EQ(UsbIds("usb\\vid_10c4&pid_ea60"), std::make_pair(0x10C4u, 0xEA60u));
    // An id with no VID field, or with one shorter than four hex digits, gives no pair.
    EXPECT_FALSE(UsbIds("ACPI\\PNP0501").has_value());
    EXPECT_FALSE(UsbIds("USB\\VID_04&PID_6001").has_value());
}

TEST(ComPortIds, NumbersOrderTheList)
{
    // COM0, any name that is not COM, and COM followed by anything but digits all give 0.
    EXPECT_EQ(ComPortNumber("COM1"), 1);
    EXPECT_EQ(ComPortNumber("com12"), 12);
    EXPECT_EQ(ComPortNumber("COM0"), 0);
    EXPECT_EQ(ComPortNumber("LPT1"), 0);
    EXPECT_EQ(ComPortNumber("COM3x"), 0);
}

// A port is named to the user as the user names it: COM12, not Windows' device for it; a device
// path (Linux), a simulated line's name and a device namespace path that is no COM port stay.
TEST(ComPortNames, DropWindowsDeviceNamespace)
{
    // Only the device namespace prefix before a COM name goes; the name keeps the case it had.
    EXPECT_EQ(PortNameOfDevice("\\\\.\\COM12"), "COM12");
    EXPECT_EQ(PortNameOfDevice("\\\\.\\com3"), "com3");
    EXPECT_EQ(PortNameOfDevice("/dev/ttyUSB0"), "/dev/ttyUSB0");
    EXPECT_EQ(PortNameOfDevice("sim1"), "sim1");
    EXPECT_EQ(PortNameOfDevice("\\\\.\\PhysicalDrive0"), "\\\\.\\PhysicalDrive0");
    // An empty name stays empty.
    EXPECT_EQ(PortNameOfDevice(""), "");
}

} // namespace
