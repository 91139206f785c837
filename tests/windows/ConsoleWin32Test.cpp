// The console as dk4xx-load sees it on Windows: redrawn lines only on a console, and UTF-8 text
// through the wide-character calls.
#include "cli/Console.h"
#include "serial/Win32Text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

TEST(ConsoleWin32, AFileOrTheNullDeviceIsNoTerminal)
{
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    EXPECT_FALSE(IsTerminal(file));
    EXPECT_EQ(TerminalColumns(file), 80u);
    std::fclose(file);

    // NUL is a character device, which the C runtime's isatty takes for a terminal.
    std::FILE* null = std::fopen("NUL", "w");
    ASSERT_NE(null, nullptr);
    EXPECT_FALSE(IsTerminal(null));
    std::fclose(null);
}

TEST(ConsoleWin32, TextCrossesTheWideEdgeUnchanged)
{
    const std::string text = "Pr\xC3\xBC" "fstand \xC3\x9F \xE2\x82\xAC \xF0\x9D\x84\x9E";
    const std::wstring wide = WideFromUtf8(text);
    EXPECT_EQ(wide.size(), 16u) << "the G clef takes two UTF-16 units";
    EXPECT_EQ(Utf8FromWide(wide), text);
    EXPECT_EQ(WideFromUtf8(""), L"");
}

TEST(ConsoleWin32, ArgumentsComeFromTheWideCommandLine)
{
    char program[] = "test";
    char* argv[] = { program, nullptr };
    const std::vector<std::string> arguments = ProgramArguments(1, argv);
    ASSERT_FALSE(arguments.empty());
    EXPECT_NE(arguments.front().find("windows_core_tests"), std::string::npos) << arguments.front();
}

} // namespace
