// The console of a load on several ports: what the status lines and the ports' lines look like on
// a terminal and without one.
#include "cli/GangConsole.h"
#include "MemoryStream.h"

#include <gtest/gtest.h>

#include <string>

namespace {

PortStatus Status(const std::string& text, int step)
{
    return { text, step, false };
}

// A port's line goes above the status lines: they are taken off, the line is written whole, and they
// are drawn again below it.
TEST(GangConsole, OnATerminalLinesScrollAboveTheStatusLines)
{
    MemoryStream screen;
    GangConsole console({ "/dev/pts/3", "sim2" }, true, { screen.File(), screen.File(), true });
    console.Show({ Status("erasing the target", 1), Status("Loading    45%  460/1024 records", 2) });
    const std::string block = "/dev/pts/3  erasing the target\n"
                              "sim2        Loading    45%  460/1024 records\n";
    EXPECT_EQ(screen.Text(), block);

    console.Say(1, "Loading is completed");
    const std::string up = "\033[2A\r\033[J";
    EXPECT_EQ(screen.Text(), block + up + "sim2: Loading is completed\n" + block);

    console.Close();
    EXPECT_EQ(screen.Text(), block + up + "sim2: Loading is completed\n" + block + up);
    console.Complain(0, "interrupted");
    EXPECT_EQ(screen.Text(), block + up + "sim2: Loading is completed\n" + block + up + "/dev/pts/3: interrupted\n")
        << "no status lines after Close";
}

// A port that has its outcome shows it at once, in the same redraw as its line, and keeps it while
// the main thread still sees the port at its last step; the run's own end replaces it.
TEST(GangConsole, OnATerminalAConcludedPortShowsItsOutcome)
{
    MemoryStream screen;
    GangConsole console({ "a", "b" }, true, { screen.File(), screen.File(), true });
    const PortStatus reading = Status("Reading    97%  9671/9900 characters", 24);
    console.Show({ reading, reading });
    const std::string block = "a  Reading    97%  9671/9900 characters\n"
                              "b  Reading    97%  9671/9900 characters\n";
    const std::string up = "\033[2A\r\033[J";

    console.Conclude(0, "All right");
    console.Say(0, "All right");
    const std::string concluded = "a  All right\n"
                                  "b  Reading    97%  9671/9900 characters\n";
    EXPECT_EQ(screen.Text(), block + up + "a: All right\n" + concluded);

    console.Show({ reading, reading });
    EXPECT_EQ(screen.Text(), block + up + "a: All right\n" + concluded + up + concluded);

    console.Show({ FinishedStatus("All right; cannot delete the working files"), reading });
    EXPECT_EQ(screen.Text(),
        block + up + "a: All right\n" + concluded + up + concluded + up + "a  All right; cannot delete the working files\n"
            + "b  Reading    97%  9671/9900 characters\n");
}

// A line longer than the terminal would wrap and the redraw would go up too few lines.
TEST(GangConsole, StatusLinesFitTheTerminal)
{
    MemoryStream screen;
    const std::string longName = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
    GangConsole console({ longName }, true, { screen.File(), screen.File(), true });
    console.Show({ Status("Verifying  99%  67000/67584 characters", 9) });
    const std::string text = screen.Text();
    ASSERT_FALSE(text.empty());
    EXPECT_LT(text.find('\n'), 80u) << text; // a stream that is no terminal counts as 80 columns
}

TEST(GangConsole, WithoutATerminalEachStepIsOnePlainLine)
{
    MemoryStream out, err;
    GangConsole console({ "a", "b" }, true, { out.File(), err.File(), false });
    console.Show({ Status("waiting for the target's sync", 1), Status("waiting for the target's sync", 1) });
    console.Show({ Status("erasing the target", 2), Status("waiting for the target's sync", 1) });
    console.Show({ Status("Loading     3%  30/1000 records", 3), Status("waiting for the target's sync", 1) });
    console.Show({ Status("Loading     9%  90/1000 records", 3), FinishedStatus("no sync") });
    console.Say(1, "no sync");
    EXPECT_EQ(err.Text(),
        "a: waiting for the target's sync\n"
        "b: waiting for the target's sync\n"
        "a: erasing the target\n"
        "a: Loading     3%  30/1000 records\n")
        << "a step shown once; an ended port says it in its own lines";
    EXPECT_EQ(out.Text(), "b: no sync\n");

    // What the run says itself, and anything after its outcome, gets no status line.
    MemoryStream loadedErr;
    GangConsole loaded({ "a", "b" }, true, { out.File(), loadedErr.File(), false });
    SessionProgress completed;
    completed.portReady = completed.connected = completed.loadFinished = true;
    loaded.Show({ Status("erasing the target", 2), Status("erasing the target", 2) });
    loaded.Conclude(1, "Erasing target fails, try again (the target did not answer the erase command within 1 s)");
    loaded.Show({ StatusOf(completed), Status("waiting for the target's sync", 1) });
    EXPECT_EQ(loadedErr.Text(), "a: erasing the target\nb: erasing the target\n");

    MemoryStream quietErr;
    GangConsole quiet({ "a" }, false, { out.File(), quietErr.File(), false });
    quiet.Show({ Status("erasing the target", 2) });
    EXPECT_EQ(quietErr.Text(), "");
}

} // namespace
