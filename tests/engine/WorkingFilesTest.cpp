// The working files (expected image and read-back image) and the pre-pass that writes the
// expected image.
#include "engine/WorkingFiles.h"
#include "engine/VerifyStep.h"
#include "engine/LoadStep.h"

#include "EngineTestSupport.h"
#include "support/FileSizeLimit.h"

#include <sys/stat.h>

#include <ctime>

namespace {

using namespace enginetest;

// Builds a broken-down local time from calendar values. std::tm counts years from 1900 and months
// from 0, so 2026-03-05 becomes tm_year 126 and tm_mon 2. Fields not set here stay zero.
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

// A name is the prefix, then T and the time as HHMMSS, then D and the date as MMDDYY with a
// two-digit year, then .TMP. For example, 5 March 2026 at 14:03:09 gives T140309D030526. Each
// field keeps its leading zero: 09:05:07 gives T090507.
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
    // The third '#' sits where a terminator would go. It must survive, because image bytes are
    // written as two characters each with nothing after them.
    char text[3] = { '#', '#', '#' };
    FormatImageByte(GetParam().byte, text);
    EXPECT_EQ(std::string(text, 2), GetParam().text);
    EXPECT_EQ(text[2], '#') << "the image has no room for a terminator";
}

// A byte becomes two lowercase hex digits, padded with a space rather than a zero: 0x0f gives " f"
// and 0x00 gives " 0".
INSTANTIATE_TEST_SUITE_P(Bytes, FormatImageByteTest,
    ::testing::Values(ByteCase { "zero", 0x00, " 0" }, ByteCase { "one_digit", 0x0f, " f" },
        ByteCase { "ten_hex", 0x10, "10" }, ByteCase { "letter_first", 0xa0, "a0" },
        ByteCase { "all_ones", 0xff, "ff" }),
    [](const auto& info) { return std::string(info.param.name); });

class WorkingFilesTest : public ScratchDirTest {
protected:
    // Besides both working files, this also closes the HEX input that OpenHex loaded, before the
    // scratch folder's teardown runs.
    void TearDown() override
    {
        state.hexFile.Close();
        state.expectedFile.Close();
        state.readbackFile.Close();
        ScratchDirTest::TearDown();
    }

    // Writes the given HEX text as in.hex in the current folder and loads it as the loader's
    // input.
    void OpenHex(std::string_view text)
    {
        ASSERT_NO_FATAL_FAILURE(WriteTextFile("in.hex", text));
        ASSERT_TRUE(state.hexFile.Load("in.hex"));
    }

    LoaderState state;
};

TEST_F(WorkingFilesTest, OpenCreatesBothFilesInTheCurrentDirectory)
{
    // Opening returns 0 on success and leaves both files open in the current folder, which is the
    // scratch folder here.
    ASSERT_EQ(OpenWorkingFiles(state), 0);
    EXPECT_TRUE(state.expectedFile.IsOpen());
    EXPECT_TRUE(state.readbackFile.IsOpen());
    // rfind with position 0 only matches at the start, so this checks that the name begins with
    // the prefix.
    EXPECT_EQ(state.expectedFileName.rfind(kExpectedPrefix, 0), 0u) << state.expectedFileName;
    EXPECT_EQ(state.readbackFileName.rfind(kReadbackPrefix, 0), 0u) << state.readbackFileName;
    EXPECT_EQ(scratch.Entries(), (std::set<std::string> { state.expectedFileName, state.readbackFileName }));
    for (const std::string& name : { state.expectedFileName, state.readbackFileName }) {
        struct stat info { };
        ASSERT_EQ(::stat(name.c_str(), &info), 0);
        // Mask 0077 selects the group and other permission bits, and all of them must be clear.
        EXPECT_EQ(info.st_mode & 0077, 0u) << name << " is for this loader only";
    }
}

struct SuffixCase {
    std::string name;
    int suffix;
    std::string expected;
};

class SuffixedNameTest : public ::testing::TestWithParam<SuffixCase> { };

TEST_P(SuffixedNameTest, GoesBeforeTheExtension)
{
    EXPECT_EQ(SuffixedWorkingFileName(GetParam().name, GetParam().suffix), GetParam().expected);
}

// The suffix goes between the name and .TMP as _N. kLastWorkingFileSuffix gives _99, the highest
// suffix the failed-open test below fills.
INSTANTIATE_TEST_SUITE_P(Names, SuffixedNameTest,
    ::testing::Values(SuffixCase { "writehex_T140309D030526.TMP", 1, "writehex_T140309D030526_1.TMP" },
        SuffixCase { "readhex_T140309D030526.TMP", 1, "readhex_T140309D030526_1.TMP" },
        SuffixCase { "writehex_T140309D030526.TMP", kLastWorkingFileSuffix, "writehex_T140309D030526_99.TMP" }));

// The plain names of the working files for this second and the next few.
std::vector<std::string> ComingNames(std::string_view prefix, int seconds)
{
    // Formats the names WorkingFileName would give for each second from now up to, but not
    // including, now + seconds, using localtime_r for local time. Tests occupy these names before
    // OpenWorkingFiles runs.
    std::vector<std::string> names;
    const std::time_t now = std::time(nullptr);
    for (std::time_t t = now; t < now + seconds; ++t) {
        std::tm local {};
        localtime_r(&t, &local);
        names.push_back(WorkingFileName(prefix, local));
    }
    return names;
}

TEST_F(WorkingFilesTest, TwoLoadersInOneFolderInTheSameSecondKeepTheirOwnFiles)
{
    LoaderState other;
    // Both open within a millisecond; when a second happens to begin in between, they try again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const std::time_t before = std::time(nullptr);
        ASSERT_EQ(OpenWorkingFiles(state), 0);
        ASSERT_EQ(OpenWorkingFiles(other), 0);
        // If the clock stayed in one second across both opens, the second loader met a taken name.
        // Otherwise both pairs are removed and opened again, up to three attempts.
        if (std::time(nullptr) == before)
            break;
        ASSERT_EQ(RemoveWorkingFiles(other), File::RemoveResult::Removed);
        ASSERT_EQ(RemoveWorkingFiles(state), File::RemoveResult::Removed);
    }
    const std::set<std::string> ours { state.expectedFileName, state.readbackFileName };
    EXPECT_EQ(scratch.Entries().size(), 4u) << "four files under four names";
    // The second loader takes suffix 1 for each of its two names.
    EXPECT_EQ(other.expectedFileName, SuffixedWorkingFileName(state.expectedFileName, 1));
    EXPECT_EQ(other.readbackFileName, SuffixedWorkingFileName(state.readbackFileName, 1));

    ASSERT_TRUE(state.expectedFile.Write("ours\n"));
    ASSERT_TRUE(other.expectedFile.Write("theirs\n"));
    // Removing the other loader's files leaves ours, and their contents, in place.
    EXPECT_EQ(RemoveWorkingFiles(other), File::RemoveResult::Removed);
    EXPECT_EQ(scratch.Entries(), ours) << "the other loader deletes only its own files";
    EXPECT_EQ(FileText(state.expectedFile), "ours\n");
    EXPECT_EQ(RemoveWorkingFiles(state), File::RemoveResult::Removed);
    EXPECT_TRUE(scratch.Entries().empty());
}

TEST_F(WorkingFilesTest, LinksPlantedUnderTheNextNamesAreNotFollowed)
{
    ASSERT_NO_FATAL_FAILURE(WriteTextFile("victim", "keep me"));
    // Names for the coming seconds: links to a file, and links to where a file would be made.
    std::set<std::string> planted { "victim" };
    for (const std::string& name : ComingNames(kExpectedPrefix, 4)) {
        // Links under the expected-image names point at an existing file, so opening through one
        // would overwrite victim.
        ASSERT_EQ(::symlink("victim", name.c_str()), 0);
        planted.insert(name);
    }
    for (const std::string& name : ComingNames(kReadbackPrefix, 4)) {
        // Links under the read-back names dangle, so creating through one would make a file named
        // made-through-the-link. The final listing shows that no such file exists.
        ASSERT_EQ(::symlink("made-through-the-link", name.c_str()), 0);
        planted.insert(name);
    }

    // Opening must choose names outside the planted set and write only to files of its own, so
    // victim keeps its text even after a flush.
    ASSERT_EQ(OpenWorkingFiles(state), 0);
    EXPECT_EQ(planted.count(state.expectedFileName), 0u) << state.expectedFileName;
    EXPECT_EQ(planted.count(state.readbackFileName), 0u) << state.readbackFileName;
    ASSERT_TRUE(state.expectedFile.Write("image"));
    ASSERT_TRUE(state.expectedFile.Flush());
    EXPECT_EQ(ReadTextFile("victim"), "keep me");

    EXPECT_EQ(RemoveWorkingFiles(state), File::RemoveResult::Removed);
    EXPECT_EQ(scratch.Entries(), planted) << "the links stay and nothing was made through them";
}

TEST_F(WorkingFilesTest, OpeningAgainDeletesTheFilesOfTheFirstAttempt)
{
    ASSERT_EQ(OpenWorkingFiles(state), 0);
    ASSERT_TRUE(state.expectedFile.Write("first attempt\n"));
    ASSERT_TRUE(state.expectedFile.Flush());
    // Second names for the first attempt's files: a file that is deleted loses its working name,
    // whatever name the next attempt's file gets (within one second it is the same one).
    ASSERT_EQ(::link(state.expectedFileName.c_str(), "first-expected"), 0);
    ASSERT_EQ(::link(state.readbackFileName.c_str(), "first-readback"), 0);

    // Reopening with the same state removes the first attempt's files. Each hard link is then left
    // with a link count of 1, while the folder holds the new pair.
    ASSERT_EQ(OpenWorkingFiles(state), 0);
    EXPECT_EQ(scratch.Entries(),
        (std::set<std::string> { state.expectedFileName, state.readbackFileName, "first-expected", "first-readback" }));
    for (const char* first : { "first-expected", "first-readback" }) {
        struct stat info { };
        ASSERT_EQ(::stat(first, &info), 0);
        EXPECT_EQ(info.st_nlink, 1u) << first << ": the first attempt's file kept its working name";
    }
    // The new expected file starts empty instead of holding the first attempt's text.
    EXPECT_EQ(FileText(state.expectedFile), "") << "the second attempt writes a file of its own";
}

TEST_F(WorkingFilesTest, DirectoryThatTakesNoFilesFailsTheOpen)
{
    // Permissions do not stop root; a directory that no longer exists stops everyone.
    ASSERT_EQ(::mkdir("gone", 0700), 0);
    // Entering the folder and then removing it leaves the current directory at a folder that no
    // longer exists, where no file can be created.
    ASSERT_EQ(::chdir("gone"), 0);
    ASSERT_EQ(::rmdir((scratch.Path() + "/gone").c_str()), 0);

    // A failed open returns 1 and leaves the expected file closed.
    EXPECT_EQ(OpenWorkingFiles(state), 1);
    EXPECT_FALSE(state.expectedFile.IsOpen());
    // Returns to the scratch folder, so the rest of the test and its teardown work there.
    ASSERT_EQ(::chdir(scratch.Path().c_str()), 0);
}

TEST_F(WorkingFilesTest, FailedSecondFileLeavesNoFirstFileBehind)
{
    // Every name the read-back file could take in this second and the next is taken.
    std::set<std::string> blockers;
    // Directories hold every read-back name for this second and the next, both plain and with
    // suffixes 1 through kLastWorkingFileSuffix, so the read-back file can take none of them.
    for (const std::string& name : ComingNames(kReadbackPrefix, 2)) {
        for (int suffix = 0; suffix <= kLastWorkingFileSuffix; ++suffix) {
            const std::string taken = suffix == 0 ? name : SuffixedWorkingFileName(name, suffix);
            ASSERT_EQ(::mkdir(taken.c_str(), 0700), 0);
            blockers.insert(taken);
        }
    }

    // The expected file may already have been made by this point. After the failure, the listing
    // must show only the blockers.
    EXPECT_EQ(OpenWorkingFiles(state), 1);
    EXPECT_EQ(scratch.Entries(), blockers) << "a failed start must not leave an expected image behind";
    EXPECT_FALSE(state.expectedFile.IsOpen());
}

TEST_F(WorkingFilesTest, RemoveClosesAndDeletesBoth)
{
    ASSERT_EQ(OpenWorkingFiles(state), 0);
    // Removed reports that both files were closed and deleted.
    EXPECT_EQ(RemoveWorkingFiles(state), File::RemoveResult::Removed);
    EXPECT_FALSE(state.expectedFile.IsOpen());
    EXPECT_FALSE(state.readbackFile.IsOpen());
    EXPECT_TRUE(scratch.Entries().empty());
}

TEST_F(WorkingFilesTest, RemoveDeletesInTheFolderTheFilesWereMadeIn)
{
    ASSERT_EQ(OpenWorkingFiles(state), 0);
    // The window's file dialog moves the current directory to the HEX file's folder.
    ASSERT_EQ(::mkdir("elsewhere", 0700), 0);
    ASSERT_EQ(::chdir("elsewhere"), 0);
    // After the directory change, a file with our expected name exists in the new current folder.
    // Removal must leave it alone and delete the one in the scratch folder.
    ASSERT_NO_FATAL_FAILURE(WriteTextFile(state.expectedFileName, "not ours"));

    EXPECT_EQ(RemoveWorkingFiles(state), File::RemoveResult::Removed);
    EXPECT_EQ(ReadTextFile(state.expectedFileName), "not ours");
    ASSERT_EQ(::chdir(scratch.Path().c_str()), 0);
    EXPECT_EQ(scratch.Entries(), std::set<std::string> { "elsewhere" });
}

TEST_F(WorkingFilesTest, RemoveLeavesAFileThatTookTheNameOfOurs)
{
    ASSERT_EQ(OpenWorkingFiles(state), 0);
    ASSERT_NO_FATAL_FAILURE(WriteTextFile("other", "theirs"));
    // rename puts another file under the working file's name, so the name now leads to a file the
    // loader did not make.
    ASSERT_EQ(::rename("other", state.expectedFileName.c_str()), 0);

    // Removal reports NotOurs and leaves that file and its text in place.
    EXPECT_EQ(RemoveWorkingFiles(state), File::RemoveResult::NotOurs);
    EXPECT_EQ(scratch.Entries(), std::set<std::string> { state.expectedFileName });
    EXPECT_EQ(ReadTextFile(state.expectedFileName), "theirs");
}

// Of two things gone wrong, the result names the one that leaves the most behind, whichever file
// it befell: a file at our name that is not ours counts before a lost write of a file now gone.
TEST_F(WorkingFilesTest, RemoveReportsTheWorseOfTheTwoFiles)
{
    ASSERT_EQ(OpenWorkingFiles(state), 0);
    ASSERT_NO_FATAL_FAILURE(WriteTextFile("other", "theirs"));
    ASSERT_EQ(::rename("other", state.readbackFileName.c_str()), 0);
    File::RemoveResult removed = File::RemoveResult::Removed;
    {
        // FileSizeLimit caps how far files may grow while the object is in scope, so the expected
        // file's 330 buffered bytes cannot reach the disk during removal.
        FileSizeLimit limit(100);
        ASSERT_TRUE(limit.Ok());
        ASSERT_TRUE(state.expectedFile.Write(std::string(330, 'x'))); // lost when the file is closed
        removed = RemoveWorkingFiles(state);
    }
    // Both things went wrong here, and the result is NotOurs. The expected file is gone, so only
    // the replaced read-back name remains.
    EXPECT_EQ(removed, File::RemoveResult::NotOurs);
    EXPECT_EQ(scratch.Entries(), std::set<std::string> { state.readbackFileName });
}

TEST_F(WorkingFilesTest, PrePassWritesALineOfImagePerRecord)
{
    const auto records = VariedRecords(10);
    ASSERT_NO_FATAL_FAILURE(OpenHex(HexFileText(records)));
    ASSERT_EQ(OpenWorkingFiles(state), 0);

    // The pre-pass returns the record count as a float and stores the same value as progressTotal.
    // expectedLength is 10 lines of 33 characters, which is 330.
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
    // The line holds 16 bytes: the first of them stays zero, the next three are set here, and
    // twelve zeros follow.
    Record record {};
    record[1] = 0x0F;
    record[2] = 0xA0;
    record[3] = 0xFF;
    ASSERT_NO_FATAL_FAILURE(OpenHex(HexFileText({ record })));
    ASSERT_EQ(OpenWorkingFiles(state), 0);

    EXPECT_EQ(BuildExpectedImage(state), 1.0f);
    // 0x00, 0x0F, 0xA0 and 0xFF give " 0", " f", "a0" and "ff". With the line end, the line is 16
    // * 2 + 1 = 33 characters.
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
    // A first pre-pass, then a rewind of the HEX file, then a second pre-pass over the same four
    // records.
    BuildExpectedImage(state);
    ASSERT_TRUE(state.hexFile.Rewind());

    EXPECT_EQ(BuildExpectedImage(state), 4.0f);
    // expectedLength is 132 rather than 264, because each pre-pass starts it over.
    EXPECT_EQ(state.expectedLength, 4 * 33);
    EXPECT_EQ(state.progressTotal, 4.0f);
}

TEST_F(WorkingFilesTest, UnreadableHexFileIsAFaultOfThePrePass)
{
    // Loading a folder as the HEX file fails, so the pre-pass has nothing to read.
    ASSERT_FALSE(state.hexFile.Load(scratch.Path()));
    ASSERT_EQ(OpenWorkingFiles(state), 0);
    // It returns 0 records, sets HexReadFailed and leaves expectedLength at 0.
    EXPECT_EQ(BuildExpectedImage(state), 0.0f);
    EXPECT_EQ(state.engineFault, EngineFault::HexReadFailed);
    EXPECT_EQ(state.expectedLength, 0);
}

// A working folder that takes nothing, or fills up on the way: the pre-pass says so instead of
// leaving an image that is shorter than what is loaded.
struct FullDiskCase {
    const char* name;
    std::size_t records;
    // When true, the image goes to /dev/full, which takes no data. When false, the real working
    // files are opened under a 1000-byte size limit.
    bool onDevFull; // else the folder takes 1000 bytes
};

void PrintTo(const FullDiskCase& c, std::ostream* os)
{
    *os << c.name;
}

class PrePassFullDiskTest : public WorkingFilesTest, public ::testing::WithParamInterface<FullDiskCase> { };

TEST_P(PrePassFullDiskTest, IsAnImageWriteFault)
{
    ASSERT_NO_FATAL_FAILURE(OpenHex(HexFileText(VariedRecords(GetParam().records))));
    // The limit lives in an optional so that, when set, it stays in force through the pre-pass
    // below.
    std::optional<FileSizeLimit> limit;
    if (GetParam().onDevFull) {
        // On /dev/full every write that reaches the device fails for lack of space, however few
        // bytes the image has.
        ASSERT_TRUE(state.expectedFile.Open("/dev/full", "w+b"));
    } else {
        ASSERT_EQ(OpenWorkingFiles(state), 0);
        limit.emplace(1000);
        ASSERT_TRUE(limit->Ok());
    }

    BuildExpectedImage(state);
    EXPECT_EQ(state.engineFault, EngineFault::ImageWriteFailed);
}

// Three records are meant to fit one buffer, so their failure can only show when that buffer is
// written out. 200 records make 6600 characters, well past the 1000-byte limit.
INSTANTIATE_TEST_SUITE_P(Disks, PrePassFullDiskTest,
    ::testing::Values(FullDiskCase { "image_within_one_buffer", 3, true },
        FullDiskCase { "image_of_many_buffers", 1000, true }, FullDiskCase { "folder_fills_on_the_way", 200, false }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WorkingFilesTest, RewindBeforeVerifyingWritesBothImagesOut)
{
    ASSERT_EQ(OpenWorkingFiles(state), 0);
    ASSERT_TRUE(state.expectedFile.Write("expected"));
    ASSERT_TRUE(state.readbackFile.Write("read back"));

    // Rewinding flushes the read-back, so reading it by name sees its text. It also moves the
    // expected file back to its start, where the first byte is the 'e' of "expected".
    ASSERT_TRUE(RewindWorkingFiles(state));
    EXPECT_EQ(ReadTextFile(state.readbackFileName), "read back");
    std::uint8_t byte = 0;
    ASSERT_EQ(state.expectedFile.ReadByte(byte), File::ReadResult::Byte);
    EXPECT_EQ(byte, 'e');
    EXPECT_EQ(state.engineFault, EngineFault::None);
}

TEST_F(WorkingFilesTest, ReadBackImageThatNeverReachedTheDiskIsAFault)
{
    ASSERT_EQ(OpenWorkingFiles(state), 0);
    {
        // The last characters of a read-back sit in the buffer until the verify step needs them.
        FileSizeLimit limit(100);
        ASSERT_TRUE(limit.Ok());
        ASSERT_TRUE(state.readbackFile.Write(std::string(330, 'x')));
        // The rewind writes out the 330 buffered bytes against a 100-byte limit, so it returns
        // false and records ImageWriteFailed.
        EXPECT_FALSE(RewindWorkingFiles(state));
    }
    EXPECT_EQ(state.engineFault, EngineFault::ImageWriteFailed);
}

// A read-back the disk never took gives no verdict: neither "All right" nor differences.
TEST_F(WorkingFilesTest, VerifyOfAReadBackTheDiskDidNotTakeGivesNoVerdict)
{
    ASSERT_EQ(OpenWorkingFiles(state), 0);
    const std::string image(330, 'x');
    ASSERT_TRUE(state.expectedFile.Write(image));
    state.expectedLength = static_cast<std::int32_t>(image.size());
    {
        FileSizeLimit limit(100);
        ASSERT_TRUE(limit.Ok());
        ASSERT_TRUE(state.readbackFile.Write(image));
        SetPhase(state, Phase::Verifying);
        // The loop stops at a verdict, at a fault, or after 400 calls, which is more than the 330
        // characters to compare.
        for (int call = 0; call < 400 && state.verifyDone == 0 && state.engineFault == EngineFault::None; ++call)
            VerifyStep(state);
    }
    // The write failure becomes a fault, and verifyDone stays 0, so no verdict text is given.
    EXPECT_EQ(state.engineFault, EngineFault::ImageWriteFailed);
    EXPECT_EQ(state.verifyDone, 0);
}

} // namespace
