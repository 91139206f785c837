// A gang given one port twice is refused before any port is touched.
#include "cli/SamePortTwice.h"
#include "support/ChildProcess.h"
#include "support/FileText.h"
#include "support/PtyPair.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>

namespace {

TEST(SamePortTwice, FindsOnePortUnderAnyOfItsNames)
{
    // The pty gives a real device, and the symlink in the scratch folder gives it a second name,
    // so a match can only be found by resolving names and not by comparing text.
    PtyPair pty;
    ASSERT_TRUE(pty.Ok());
    TempDir dir;
    const std::string link = dir.Path() + "/dk4xx-slot1";
    ASSERT_EQ(::symlink(pty.SlavePath().c_str(), link.c_str()), 0);
    const std::string device = pty.SlavePath();
    // Identical texts are reported once with "is given twice"; different texts for one port are
    // reported as a pair with "name the same port".
    const std::string twice = " is given twice: each target needs a port of its own";
    const std::string same = " name the same port: each target needs a port of its own";

    struct Case {
        std::vector<std::string> ports;
        std::string problem;
    };
    // The expected messages treat COM1 as /dev/ttyS0 and com3 as COM3. In the three-port case the
    // device pairs with its link while COM1 between them is passed over. A repeated name is
    // refused even when no such port exists. The lists with distinct ports, one port or none
    // expect an empty string.
    for (const Case& c : {
             Case { { device, device }, "--port " + device + twice },
             Case { { "COM1", "/dev/ttyS0" }, "--port COM1 and --port /dev/ttyS0" + same },
             Case { { "com3", "COM3" }, "--port com3 and --port COM3" + same },
             Case { { device, "COM1", link }, "--port " + device + " and --port " + link + same },
             Case { { "no-such-port", "no-such-port" }, "--port no-such-port" + twice },
             Case { { "COM1", "COM2", device, link + "-other" }, "" },
             Case { { device }, "" },
             Case { {}, "" },
         }) {
        // PrintToString shows the port list when a case fails.
        EXPECT_EQ(SamePortTwice(c.ports), c.problem) << ::testing::PrintToString(c.ports);
    }
}

// The target on that port hears nothing: the run ends before the file is checked or a port opened.
TEST(SamePortTwice, LoaderRefusesItAsAUsageError)
{
    TempDir dir;
    const std::string report = dir.Path() + "/report.json";
    ChildProcess target(Launch { .argv = { DK4XX_TARGET_SIM_PATH, "--report", report }, .folder = dir.Path() });
    // The simulator writes its port path as the first line of its output, so the test waits for
    // that line before reading it.
    ASSERT_TRUE(target.WaitForStdout("\n", std::chrono::seconds(5))) << target.Stderr();
    const std::string port = target.Stdout().substr(0, target.Stdout().find('\n'));
    // The same port given twice must end the loader with exit status 2 and exactly this one
    // message.
    ChildProcess load(Launch { .argv = { DK4XX_LOAD_PATH, "-p", port, "-p", port, "firmware.hex" }, .folder = dir.Path() });
    EXPECT_EQ(load.Wait(std::chrono::seconds(10)), 2);
    EXPECT_EQ(load.Stderr(), "dk4xx-load: --port " + port + " is given twice: each target needs a port of its own\n");
    // SIGTERM makes the simulator end with status 0 and leave its report, and a count of zero
    // bytes received shows that the loader never wrote to the port.
    target.Signal(SIGTERM);
    ASSERT_EQ(target.Wait(std::chrono::seconds(5)), 0);
    EXPECT_NE(ReadWholeFile(report).find("\"bytesReceived\": 0"), std::string::npos) << ReadWholeFile(report);
}

} // namespace
