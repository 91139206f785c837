// The advice dk4xx-load gives when a port cannot be opened or set up, for each kind of failure.
#include "PortAdviceCheck.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>

#include <string>

namespace {

// Each case goes through ExpectAdvice, which requires the advice to contain the port as the user
// gave it, the system's words when there are any, and every listed part, with no "()" and no
// trailing space.
TEST(PortAdvice, EachFailureNamesThePortAndSaysWhatToDo)
{
    // Where a COM name was given but the failure names a device path, as COM3 with /dev/ttyS2, the
    // advice must show both as "COM3 (/dev/ttyS2)". With empty system words the sentence must run
    // straight from the port to "Check". Only the refused line settings case sets setupFailed, and
    // its advice must say "cannot set up" and give the line settings.
    const AdviceCase cases[] = {
        { "a text that names no port", "COMx", { "", PortError::InvalidPort, "" }, false,
            { "names no port", "give COMn", "a device path such as /dev/ttyUSB0", "--list-ports" } },
        { "an absent device", "/dev/ttyUSB7", { "/dev/ttyUSB7", PortError::NoSuchDevice, "No such file or directory" },
            false, { "no such device", "Check the port name", "plugged in", "--list-ports" } },
        { "an absent COM port", "COM3", { "/dev/ttyS2", PortError::NoSuchDevice, "No such device or address" }, false,
            { "COM3 (/dev/ttyS2)", "no such device", "Check the port name" } },
        { "another program's port", "/dev/ttyUSB0",
            { "/dev/ttyUSB0", PortError::Busy, "Resource temporarily unavailable" }, false,
            { "held by another program", "Close that program and try again" } },
        { "no serial device", "/home/user/firmware.hex",
            { "/home/user/firmware.hex", PortError::NotATerminal, "Inappropriate ioctl for device" }, false,
            { "not a serial device", "Give the serial port the target is on", "--list-ports" } },
        { "an error of its own", "/dev/ttyS0", { "/dev/ttyS0", PortError::Other, "Input/output error" }, false,
            { "cannot open", "Check that the port is there and try again" } },
        { "line settings refused", "/dev/ttyS0", { "/dev/ttyS0", PortError::Unsupported, "Invalid argument" }, true,
            { "cannot set up", "38400 baud, 8 data bits, no parity, one stop bit", "Check that it is a serial port" } },
        { "an error without words", "/dev/ttyS0", { "/dev/ttyS0", PortError::Other, "" }, false,
            { "cannot open /dev/ttyS0. Check" } },
    };
    for (const AdviceCase& c : cases)
        ExpectAdvice(c);
}

// The group to join is the one that owns the device, not a guess; dialout when it cannot be told.
TEST(PortAdvice, PermissionDeniedNamesTheGroupThatOwnsTheDevice)
{
    // /dev/tty is used because stat must succeed on it, so that its owning group can be read from
    // the system rather than written into the test.
    const std::string device = "/dev/tty";
    struct stat info {};
    // The expected text depends on the group name, so a failed stat or getgrgid stops the test
    // instead of checking against a wrong name.
    ASSERT_EQ(::stat(device.c_str(), &info), 0);
    const group* owner = ::getgrgid(info.st_gid);
    ASSERT_NE(owner, nullptr);
    const std::string group = owner->gr_name;

    // Only the first case names a device the test has looked at, and its advice must name that
    // group in both the explanation and the usermod command. The /dev/ttyUSB9 cases expect the
    // dialout fallback, the last one also with no system words.
    const AdviceCase cases[] = {
        { "the device's group", "COM1", { device, PortError::PermissionDenied, "Permission denied" }, false,
            { "COM1 (/dev/tty)", "the group that owns the device (" + group + ")",
                "run 'sudo usermod -aG " + group + " $USER' and log in again" } },
        { "a device that cannot be looked at", "/dev/ttyUSB9",
            { "/dev/ttyUSB9", PortError::PermissionDenied, "Operation not permitted" }, false,
            { "sudo usermod -aG dialout $USER" } },
        { "no words from the system", "/dev/ttyUSB9", { "/dev/ttyUSB9", PortError::PermissionDenied, "" }, false,
            { "permission denied", "sudo usermod -aG dialout $USER" } },
    };
    for (const AdviceCase& c : cases)
        ExpectAdvice(c);
}

} // namespace
