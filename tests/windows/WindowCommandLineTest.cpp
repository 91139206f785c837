// What dk4xx-loader.exe makes of its command line.
#include "win/WindowCommandLine.h"

#include <gtest/gtest.h>

namespace {

// One command line and the fields ParseWindowCommandLine must give for it; hexFile and boards
// default to empty and 0, so cases that use neither can leave them out.
struct CommandLineCase {
    std::vector<std::string> arguments;
    bool simulate;
    std::string document;
    std::string error;
    std::string hexFile = {};
    int boards = 0;
};

class WindowCommandLineTest : public ::testing::TestWithParam<CommandLineCase> { };

TEST_P(WindowCommandLineTest, Reads)
{
    const CommandLineCase& expected = GetParam();
    // Each field is compared on its own, so a failure names the field that differs.
    const WindowCommandLine line = ParseWindowCommandLine(expected.arguments);
    EXPECT_EQ(line.simulate, expected.simulate);
    EXPECT_EQ(line.document, expected.document);
    EXPECT_EQ(line.error, expected.error);
    EXPECT_EQ(line.hexFile, expected.hexFile);
    EXPECT_EQ(line.boards, expected.boards);
}

// "--" ends the options, so "-odd name.txt" is taken as a document; with two documents the first
// is kept and the error is set; --boards refuses both 0 and the trailing text in "3x" with the
// same message, and an option without its value is an error.
INSTANTIATE_TEST_SUITE_P(Arguments, WindowCommandLineTest,
    ::testing::Values(CommandLineCase { {}, false, "", "" }, CommandLineCase { { "--simulate" }, true, "", "" },
        CommandLineCase { { "C:\\boards\\firmware.hex" }, false, "C:\\boards\\firmware.hex", "" },
        CommandLineCase { { "--simulate", "notes.txt" }, true, "notes.txt", "" },
        CommandLineCase { { "--", "-odd name.txt" }, false, "-odd name.txt", "" },
        CommandLineCase { { "one.txt", "two.txt" }, false, "one.txt", "one document at most" },
        CommandLineCase { { "--port", "COM3" }, false, "", "unknown option --port" },
        CommandLineCase { { "--simulate", "--hex", "C:\\f.hex", "--boards", "3" }, true, "", "", "C:\\f.hex", 3 },
        CommandLineCase { { "--hex" }, false, "", "--hex needs a HEX file" },
        CommandLineCase { { "--boards", "0" }, false, "", "--boards needs a number of boards from 1 to 1000" },
        CommandLineCase { { "--boards", "3x" }, false, "", "--boards needs a number of boards from 1 to 1000" }));

TEST(WindowCommandLine, HelpAndVersion)
{
    // Help and version have fields of their own, outside CommandLineCase; both "--help" and "-h"
    // set help.
    EXPECT_TRUE(ParseWindowCommandLine({ "--help" }).help);
    EXPECT_TRUE(ParseWindowCommandLine({ "-h" }).help);
    EXPECT_TRUE(ParseWindowCommandLine({ "--version" }).version);
    EXPECT_NE(WindowUsageText().find("--simulate"), std::string::npos);
}

} // namespace
