// Finding the serial ports of a machine, and naming one by its /dev/serial/by-id link, on fake
// /dev and /sys trees laid out as the kernel and udev lay them out.
#include "serial/PortList.h"
#include "serial/PortText.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>

// Lets gtest print a PortInfo field by field in failure messages.
void PrintTo(const PortInfo& port, std::ostream* out)
{
    *out << "{" << port.devicePath << ", [";
    for (const auto& name : port.byIdNames)
        *out << name << " ";
    *out << "], " << port.description << "}";
}

bool operator==(const PortInfo& a, const PortInfo& b)
{
    // All three fields must match; EXPECT_EQ on whole vectors uses this.
    return a.devicePath == b.devicePath && a.byIdNames == b.byIdNames && a.description == b.description;
}

namespace {

namespace fs = std::filesystem;

void WriteText(const fs::path& path, const std::string& text)
{
    // Parent folders are created first. The trailing newline matches how sysfs attributes read.
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text << "\n";
}

// Holds fake dev and sys trees in a temporary folder; Roots hands both to ListSerialPorts.
class FakeMachine {
public:
    FakeMachine()
    {
        fs::create_directories(Dev() + "/serial/by-id");
        fs::create_directories(Sys() + "/class/tty");
    }

    PortRoots Roots() const { return { Dev(), Sys() }; }
    std::string Dev() const { return m_dir.Path() + "/dev"; }
    std::string Sys() const { return m_dir.Path() + "/sys"; }

    // The device node; a regular file serves, nothing here opens it as a terminal.
    void AddNode(const std::string& name) const { WriteText(Dev() + "/" + name, ""); }

    // A tty class folder under `deviceDir` (relative to /sys/devices), linked from /sys/class/tty.
    fs::path AddTty(const std::string& name, const std::string& deviceDir) const
    {
        const fs::path device = Sys() + "/devices/" + deviceDir;
        const fs::path classDir = device / "tty" / name;
        fs::create_directories(classDir);
        // The class/tty entry is a relative link to the device's tty folder, as in sysfs.
        fs::create_directory_symlink(fs::relative(classDir, Sys() + "/class/tty"), Sys() + "/class/tty/" + name);
        // From classDir, ../../.. is the device folder's parent. For example,
        // sys/devices/pnp0/00:01/tty/ttyS0/device resolves to sys/devices/pnp0/00:01.
        fs::create_directory_symlink("../../../" + device.filename().string(), classDir / "device");
        return classDir;
    }

    void AddUart(const std::string& name, const std::string& deviceDir, const char* type) const
    {
        const fs::path classDir = AddTty(name, deviceDir);
        // A null type writes no type file.
        if (type != nullptr)
            WriteText(classDir / "type", type);
        AddNode(name);
    }

    // A USB device at usb1/<bus port> with the tty on interface 0: ttyUSB behind a usb-serial
    // port folder, ttyACM right on the interface.
    void AddUsb(
        const std::string& name, const std::string& busPort, std::map<std::string, std::string> attributes) const
    {
        // Attributes such as idVendor sit on the USB device folder, above the interface.
        const std::string usbDevice = "pci0000:00/usb1/" + busPort;
        for (const auto& [attribute, value] : attributes)
            WriteText(Sys() + "/devices/" + usbDevice + "/" + attribute, value);
        const std::string interface = usbDevice + "/" + busPort + ":1.0";
        // For bus port "1-1" the interface is usb1/1-1/1-1:1.0. ttyUSB0 lives in
        // usb1/1-1/1-1:1.0/ttyUSB0/tty/ttyUSB0, while ttyACM's tty folder sits straight on the
        // interface.
        AddTty(name, name.starts_with("ttyUSB") ? interface + "/" + name : interface);
        AddNode(name);
    }

    void AddByIdLink(const std::string& link, const std::string& target) const
    {
        // Targets are relative to by-id, so "../../ttyUSB0" names dev/ttyUSB0.
        fs::create_symlink(target, Dev() + "/serial/by-id/" + link);
    }

private:
    TempDir m_dir;
};

const std::map<std::string, std::string> kFtdi { { "idVendor", "0403" }, { "idProduct", "6001" },
    { "manufacturer", "FTDI" }, { "product", "FT232R USB UART" } };

TEST(PortList, RealUartsThenUsbAdaptersThenModemsEachInNumberOrder)
{
    FakeMachine machine;
    machine.AddUart("ttyS0", "pnp0/00:01", "4");
    machine.AddUart("ttyS1", "platform/serial8250", "0"); // registered, but no UART answers
    machine.AddUart("ttyS10", "pci0000:00/0000:00:1f.0", "4");
    machine.AddUart("ttyS2", "pnp0/00:02", "4");
    machine.AddUsb("ttyUSB1", "1-2", { { "idVendor", "1a86" }, { "idProduct", "7523" } });
    machine.AddUsb("ttyUSB0", "1-1", kFtdi);
    machine.AddUsb("ttyACM0", "1-3", { { "idVendor", "2341" }, { "idProduct", "0043" }, { "product", "Arduino Uno" } });
    machine.AddByIdLink("usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0", "../../ttyUSB0");
    machine.AddByIdLink("usb-Arduino_Uno_8573-if00", "../../ttyACM0");
    machine.AddByIdLink("usb-Arduino_Uno_alias-if00", "../../ttyACM0");
    // Not serial ports, or not present.
    for (const char* name : { "tty0", "ttyS", "ttySx", "ttyUSB", "console", "ttyACM0.lock" })
        machine.AddNode(name);
    machine.AddTty("ttyS3", "pnp0/00:03");
    machine.AddByIdLink("usb-gone-if00-port0", "../../ttyUSB7");

    const std::string dev = machine.Dev();
    // Serial ports sort by number, not text: 0, 2, 10. ttyS1 is left out for type 0 and ttyS3 for
    // having no node. Names in COMn are the number plus one. ttyUSB1, which has no strings, shows
    // only its ids. The link to the absent ttyUSB7 and the non-port names appear nowhere.
    const std::vector<PortInfo> expected {
        { dev + "/ttyS0", {}, "serial port COM1" },
        { dev + "/ttyS2", {}, "serial port COM3" },
        { dev + "/ttyS10", {}, "serial port COM11" },
        { dev + "/ttyUSB0", { dev + "/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0" },
            "FTDI FT232R USB UART (USB 0403:6001)" },
        { dev + "/ttyUSB1", {}, "USB 1a86:7523" },
        { dev + "/ttyACM0",
            { dev + "/serial/by-id/usb-Arduino_Uno_8573-if00", dev + "/serial/by-id/usb-Arduino_Uno_alias-if00" },
            "Arduino Uno (USB 2341:0043)" },
    };
    EXPECT_EQ(ListSerialPorts(machine.Roots()), expected);
}

// Older kernels keep the UART type for root; the node cannot say either when it is no terminal.
TEST(PortList, WithoutTheUartTypeOnlyTheLegacyProbedPortsAreLeftOut)
{
    FakeMachine machine;
    machine.AddUart("ttyS0", "pnp0/00:01", nullptr);
    machine.AddUart("ttyS1", "platform/serial8250", nullptr);
    machine.AddUart("ttyS4", "platform/serial8250/serial8250:0/serial8250:0.4", nullptr);
    const auto ports = ListSerialPorts(machine.Roots());
    ASSERT_EQ(ports.size(), 1u);
    EXPECT_EQ(ports[0].devicePath, machine.Dev() + "/ttyS0");
}

TEST(PortList, NothingToFind)
{
    FakeMachine machine;
    EXPECT_TRUE(ListSerialPorts(machine.Roots()).empty());
    // Roots that do not exist give an empty list, just as empty trees do.
    EXPECT_TRUE(ListSerialPorts({ machine.Dev() + "/missing", machine.Sys() + "/missing" }).empty());
}

TEST(PortList, UsbDeviceWithoutSysfsEntryIsStillListed)
{
    FakeMachine machine;
    // A node with no sysfs folder is still listed, with a generic description.
    machine.AddNode("ttyUSB3");
    const auto ports = ListSerialPorts(machine.Roots());
    ASSERT_EQ(ports.size(), 1u);
    EXPECT_EQ(ports[0].description, "USB serial device");
}

struct ByIdCase {
    const char* text;
    const char* path; // under the fake /dev; "" for none
};

class PortTextByIdTest : public ::testing::TestWithParam<ByIdCase> {
protected:
    static constexpr const char* kLink = "usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
};

TEST_P(PortTextByIdTest, NamesTheLinkOnlyWhenItIsThere)
{
    FakeMachine machine;
    machine.AddUsb("ttyUSB0", "1-1", kFtdi);
    machine.AddByIdLink(kLink, "../../ttyUSB0");
    // This link exists, yet COM2 still maps to /dev/ttyS1, as the last test shows.
    machine.AddByIdLink("COM2", "../../ttyUSB0"); // "COMn" keeps its meaning
    // An empty path in a case means the text must name nothing.
    const std::string expected = *GetParam().path == '\0' ? "" : machine.Dev() + GetParam().path;
    EXPECT_EQ(PortPathFromCommandLine(GetParam().text, machine.Dev()), expected);
}

// Only the existing link name resolves. An unknown link, "." or "..", a path through "..", the
// bare name ttyUSB0 and empty text all give "".
INSTANTIATE_TEST_SUITE_P(Texts, PortTextByIdTest,
    ::testing::Values(ByIdCase { "usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0",
                          "/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0" },
        ByIdCase { "usb-FTDI_FT232R_USB_UART_OTHER-if00-port0", "" }, ByIdCase { ".", "" }, ByIdCase { "..", "" },
        ByIdCase { "../by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0", "" }, ByIdCase { "ttyUSB0", "" },
        ByIdCase { "", "" }));

TEST(PortTextById, ComTextsAndDevicePathsKeepTheirMeaning)
{
    FakeMachine machine;
    machine.AddByIdLink("COM2", "../../ttyUSB0");
    EXPECT_EQ(PortPathFromCommandLine("COM2", machine.Dev()), "/dev/ttyS1");
    // A full path is returned as given, whether or not it exists under the fake dev.
    EXPECT_EQ(PortPathFromCommandLine("/dev/serial/by-id/x", machine.Dev()), "/dev/serial/by-id/x");
}

} // namespace
