// The working files (expected image and read-back image) and the pre-pass that writes the
// expected image.
#include "engine/WorkingFiles.h"

#include "EngineTestSupport.h"

#include <sys/stat.h>

#include <chrono>
#include <ctime>
#include <thread>

namespace {

using namespace enginetest;

std::tm LocalTime(int year, int month, int day, int hour, int minute, int second)
{
    std::tm time {};
    time.tm_year = year - 1900;
    time.tm_mon = month - 1;
    time.tm_mday = day;
    time.tm_hour = hour;
    time.tm_min = minute;
    time.tm_sec = second;
    return time;
}

struct NameCase {
    const char* name;
    std::string_view prefix;
    std::tm time;
    std::string expected;
};

// Failures name the case instead of dumping its bytes.
void PrintTo(const NameCase& c, std::ostream* os)
{
    *os << c.name;
}

class WorkingFileNameTest : public ::testing::TestWithParam<NameCase> { };

TEST_P(WorkingFileNameTest, IsPrefixTimeAndDate)
{
    const NameCase& c = GetParam();
    const std::string name = WorkingFileName(c.prefix, c.time);
    EXPECT_EQ(name, c.expected);
    EXPECT_EQ(name.size(), c.expected.size());
}

INSTANTIATE_TEST_SUITE_P(Times, WorkingFileNameTest,
    ::testing::Values(
        NameCase { "expected_image", kExpectedPrefix, LocalTime(2026, 3, 5, 14, 3, 9), "writehex_T140309D030526.TMP" },
        NameCase { "readback_image", kReadbackPrefix, LocalTime(2026, 3, 5, 14, 3, 9), "readhex_T140309D030526.TMP" },
        NameCase { "leading_zeros", kExpectedPrefix, LocalTime(2027, 1, 1, 9, 5, 7), "writehex_T090507D010127.TMP" },
        NameCase { "last_second_of_a_year", kReadbackPrefix, LocalTime(2099, 12, 31, 23, 59, 59),
            "readhex_T235959D123199.TMP" }),
    [](const auto& info) { return std::string(info.param.name); });

struct ByteCase {
    const char* name;
    std::uint8_t byte;
    std::string text;
};

void PrintTo(const ByteCase& c, std::ostream* os)
{
    *os << c.name;
}

class FormatImageByteTest : public ::testing::TestWithParam<ByteCase> { };

TEST_P(FormatImageByteTest, WritesTwoCharactersAndNothingMore)
{
    char text[3] = { '#', '#', '#' };
    FormatImageByte(GetParam().byte, text);
    EXPECT_EQ(std::string(text, 2), GetParam().text);
    EXPECT_EQ(text[2], '#') << "the image has no room for a terminator";
}

INSTANTIATE_TEST_SUITE_P(Bytes, FormatImageByteTest,
    ::testing::Values(ByteCase { "zero", 0x00, " 0" }, ByteCase { "one_digit", 0x0f, " f" },
        ByteCase { "ten_hex", 0x10, "10" }, ByteCase { "letter_first", 0xa0, "a0" },
        ByteCase { "all_ones", 0xff, "ff" }),
    [](const auto& info) { return std::string(info.param.name); });

class WorkingFilesTest : public ScratchDirTest {
protected:
    void TearDown() override
    {
        state.hexFile.Close();
        state.expectedFile.Close();
        state.readbackFile.Close();
        ScratchDirTest::TearDown();
    }

    void OpenHex(std::string_view text)
    {
        ASSERT_NO_FATAL_FAILURE(WriteTextFile("in.hex", text));
        ASSERT_TRUE(state.hexFile.Load("in.hex"));
    }

    LoaderState state;
};

TEST_F(WorkingFilesTest, OpenCreatesBothFilesInTheCurrentDirectory)
{
    ASSERT_EQ(OpenWorkingFiles(state), 0);
    EXPECT_TRUE(state.expectedFile.IsOpen());
    EXPECT_TRUE(state.readbackFile.IsOpen());
    EXPECT_EQ(state.expectedFileName.rfind(kExpectedPrefix, 0), 0u) << state.expectedFileName;
    EXPECT_EQ(state.readbackFileName.rfind(kReadbackPrefix, 0), 0u) << state.readbackFileName;
    EXPECT_EQ(scratch.Entries(), (std::set<std::string> { state.expectedFileName, state.readbackFileName }));
}

TEST_F(WorkingFilesTest, OpeningAgainDeletesTheFilesOfTheFirstAttempt)
{
    ASSERT_EQ(OpenWorkingFiles(state), 0);
    const std::string firstExpected = state.expectedFileName;
    // Names carry the second; wait for the next one so that both attempts' files would show.
    const std::time_t first = std::time(nullptr);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (std::time(nullptr) == first && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));

    ASSERT_EQ(OpenWorkingFiles(state), 0);
    EXPECT_NE(state.expectedFileName, firstExpected);
    EXPECT_EQ(scratch.Entries(), (std::set<std::string> { state.expectedFileName, state.readbackFileName }));
}

TEST_F(WorkingFilesTest, DirectoryThatTakesNoFilesFailsTheOpen)
{
    // Permissions do not stop root; a directory that no longer exists stops everyone.
    ASSERT_EQ(::mkdir("gone", 0700), 0);
    ASSERT_EQ(::chdir("gone"), 0);
    ASSERT_EQ(::rmdir((scratch.Path() + "/gone").c_str()), 0);

    EXPECT_EQ(OpenWorkingFiles(state), 1);
    EXPECT_FALSE(state.expectedFile.IsOpen());
    ASSERT_EQ(::chdir(scratch.Path().c_str()), 0);
}

TEST_F(WorkingFilesTest, FailedSecondFileLeavesNoFirstFileBehind)
{
    // Directories under the read-back file's names for the coming seconds make only that file fail.
    std::set<std::string> blockers;
    const std::time_t now = std::time(nullptr);
    for (std::time_t t = now; t < now + 4; ++t) {
        std::tm local {};
        localtime_r(&t, &local);
        const std::string name = WorkingFileName(kReadbackPrefix, local);
        ASSERT_EQ(::mkdir(name.c_str(), 0700), 0);
        blockers.insert(name);
    }

    EXPECT_EQ(OpenWorkingFiles(state), 1);
    EXPECT_EQ(scratch.Entries(), blockers) << "a failed start must not leave an expected image behind";
    EXPECT_FALSE(state.expectedFile.IsOpen());
}

TEST_F(WorkingFilesTest, RemoveClosesAndDeletesBoth)
{
    ASSERT_EQ(OpenWorkingFiles(state), 0);
    RemoveWorkingFiles(state);
    EXPECT_FALSE(state.expectedFile.IsOpen());
    EXPECT_FALSE(state.readbackFile.IsOpen());
    EXPECT_TRUE(scratch.Entries().empty());
}

TEST_F(WorkingFilesTest, PrePassWritesALineOfImagePerRecord)
{
    const auto records = VariedRecords(10);
    ASSERT_NO_FATAL_FAILURE(OpenHex(HexFileText(records)));
    ASSERT_EQ(OpenWorkingFiles(state), 0);

    EXPECT_EQ(BuildExpectedImage(state), 10.0f);
    EXPECT_EQ(state.progressTotal, 10.0f);
    EXPECT_EQ(state.expectedLength, 330);
    EXPECT_EQ(FileText(state.expectedFile), ImageText(Flatten(records)));
    // The load pass that follows starts from a clean scanner.
    EXPECT_EQ(state.lineLength, 0);
    EXPECT_EQ(state.colonCount, 0);
    EXPECT_EQ(state.progressDone, 0.0f);
}

TEST_F(WorkingFilesTest, ImageLineShowsEveryByteAsTwoCharacters)
{
    Record record {};
    record[1] = 0x0F;
    record[2] = 0xA0;
    record[3] = 0xFF;
    ASSERT_NO_FATAL_FAILURE(OpenHex(HexFileText({ record })));
    ASSERT_EQ(OpenWorkingFiles(state), 0);

    EXPECT_EQ(BuildExpectedImage(state), 1.0f);
    std::string line = " 0 fa0ff";
    for (int i = 0; i < 12; ++i)
        line += " 0";
    EXPECT_EQ(FileText(state.expectedFile), line + "\n");
    EXPECT_EQ(state.expectedLength, 33);
}

TEST_F(WorkingFilesTest, ExpectedLengthCountsOnlyTheLastPrePass)
{
    ASSERT_NO_FATAL_FAILURE(OpenHex(HexFileText(VariedRecords(4))));
    ASSERT_EQ(OpenWorkingFiles(state), 0);
    BuildExpectedImage(state);
    ASSERT_TRUE(state.hexFile.Rewind());

    EXPECT_EQ(BuildExpectedImage(state), 4.0f);
    EXPECT_EQ(state.expectedLength, 4 * 33);
    EXPECT_EQ(state.progressTotal, 4.0f);
}

TEST_F(WorkingFilesTest, UnreadableHexFileIsAFaultOfThePrePass)
{
    ASSERT_FALSE(state.hexFile.Load(scratch.Path()));
    ASSERT_EQ(OpenWorkingFiles(state), 0);
    EXPECT_EQ(BuildExpectedImage(state), 0.0f);
    EXPECT_EQ(state.engineFault, EngineFault::HexReadFailed);
    EXPECT_EQ(state.expectedLength, 0);
}

} // namespace
