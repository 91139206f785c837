// The Windows port's reading of the system's errors, and what an open that fails leaves behind:
// the kind the front ends advise on and the system's own words.
#include "engine/LoaderState.h"
#include "serial/ComPort.h"
#include "serial/ComPortWin32.h"
#include "serial/SystemError.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace {

// One row of the table. The naming lambda turns name into the test's suffix, so name must hold
// only letters, digits and '_'.
struct OpenErrorCase {
    const char* name;
    // A Win32 error code as the system reports it.
    unsigned long error;
    PortError kind;
};

class PortOpenErrorTest : public ::testing::TestWithParam<OpenErrorCase> { };

TEST_P(PortOpenErrorTest, MapsToTheKindTheAdviceIsFor)
{
    // Only the classification is checked here; no port is opened.
    EXPECT_EQ(PortOpenErrorKind(GetParam().error), GetParam().kind);
}

// This gives test names such as Errors/PortOpenErrorTest.MapsToTheKindTheAdviceIsFor/FileNotFound.
INSTANTIATE_TEST_SUITE_P(Errors, PortOpenErrorTest,
    ::testing::Values(OpenErrorCase { "FileNotFound", ERROR_FILE_NOT_FOUND, PortError::NoSuchDevice },
        OpenErrorCase { "PathNotFound", ERROR_PATH_NOT_FOUND, PortError::NoSuchDevice },
        OpenErrorCase { "DeviceNotThere", ERROR_DEV_NOT_EXIST, PortError::NoSuchDevice },
        // What another program's hold on the port looks like.
        OpenErrorCase { "AccessDenied", ERROR_ACCESS_DENIED, PortError::Busy },
        OpenErrorCase { "SharingViolation", ERROR_SHARING_VIOLATION, PortError::Busy },
        OpenErrorCase { "InvalidName", ERROR_INVALID_NAME, PortError::InvalidPort },
        OpenErrorCase { "GeneralFailure", ERROR_GEN_FAILURE, PortError::Other }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PortWin32Errors, AnUnpluggedAdapterIsAGoneDeviceAndATimeoutIsNot)
{
    // ERROR_ACCESS_DENIED counts as a gone device here, even though on open it maps to Busy. The
    // two functions classify the same code independently.
    for (const unsigned long gone : { ERROR_ACCESS_DENIED, ERROR_BAD_COMMAND, ERROR_DEVICE_REMOVED,
             ERROR_OPERATION_ABORTED, ERROR_GEN_FAILURE, ERROR_NOT_READY, ERROR_DEVICE_NOT_CONNECTED })
        EXPECT_TRUE(IsDeviceGoneError(gone)) << gone;
    // Pending I/O and the timeouts must not read as a lost adapter.
    for (const unsigned long quiet : { ERROR_SUCCESS, ERROR_IO_PENDING, ERROR_SEM_TIMEOUT, ERROR_COUNTER_TIMEOUT })
        EXPECT_FALSE(IsDeviceGoneError(quiet)) << quiet;
}

// Wine ends a read whose time ran out with ERROR_TIMEOUT: taken as a failure, it cut every wait of
// a read short to its first piece of 100 ms.
TEST(PortWin32Errors, ATransferWhoseTimeRanOutIsNoFailure)
{
    // ERROR_SEM_TIMEOUT is both a transfer timeout and, as the test above shows, not a gone
    // device.
    for (const unsigned long timeout : { ERROR_TIMEOUT, ERROR_SEM_TIMEOUT })
        EXPECT_TRUE(IsTransferTimeout(timeout)) << timeout;
    for (const unsigned long failure : { ERROR_SUCCESS, ERROR_OPERATION_ABORTED, ERROR_ACCESS_DENIED, ERROR_GEN_FAILURE })
        EXPECT_FALSE(IsTransferTimeout(failure)) << failure;
}

// Expects no COM250 to exist on the test machine.
TEST(PortWin32Open, AnAbsentPortIsNoSuchDeviceInTheSystemsWords)
{
    CComPort port;
    ASSERT_TRUE(port.Create());
    EXPECT_FALSE(port.Open(250));
    EXPECT_EQ(port.DevicePath(), "\\\\.\\COM250");
    EXPECT_EQ(port.LastError(), PortError::NoSuchDevice);
    EXPECT_EQ(port.LastErrno(), static_cast<int>(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(port.LastErrorText().empty());
    // A text holding "system error" would be a numeric fallback, not the system's message.
    EXPECT_EQ(port.LastErrorText().find("system error"), std::string::npos)
        << "the system's own text, not a number: " << port.LastErrorText();
    EXPECT_NE(port.LastErrorText().back(), '\n');
    EXPECT_FALSE(port.IsOpen());
    // After a failed open, every call fails softly: Setup returns false, Read gets 0 bytes and
    // Write returns false. Close still succeeds.
    EXPECT_FALSE(port.Setup(38400, 0, 0));
    std::array<std::uint8_t, 4> buffer {};
    EXPECT_EQ(port.Read(buffer, 10), 0);
    EXPECT_FALSE(port.Write(buffer));
    EXPECT_TRUE(port.Close());
}

TEST(PortWin32Open, ALinuxDevicePathNamesNoPort)
{
    LoaderState state;
    // Both a Linux device path and COM0 are classed InvalidPort. The same state is checked after
    // each call, so each check belongs to its own call.
    EXPECT_EQ(InitLoader(state, "/dev/ttyUSB0"), PortOutcome::OpenFailed);
    EXPECT_EQ(state.link.port.LastError(), PortError::InvalidPort);
    EXPECT_EQ(InitLoader(state, "COM0"), PortOutcome::OpenFailed);
    EXPECT_EQ(state.link.port.LastError(), PortError::InvalidPort);
}

TEST(PortWin32Open, SystemTextsAreUtf8WithoutTheLineBreak)
{
    // System message texts end in CR LF; both characters must be stripped.
    const std::string text = SystemErrorText(ERROR_ACCESS_DENIED);
    EXPECT_FALSE(text.empty());
    EXPECT_NE(text.back(), '\n');
    EXPECT_NE(text.back(), '\r');
}

} // namespace
