// The file layer under the HEX file and the working files: exclusive creation, deleting only what
// was created, and write failures that are never lost.
#include "engine/File.h"

#include "EngineTestSupport.h"
#include "support/FileSizeLimit.h"
#include "support/Unprivileged.h"

#include <sys/stat.h>

#include <cerrno>
#include <functional>

namespace {

using namespace enginetest;

// lstat does not follow links, so a dangling link or a link to a file counts as existing under the
// name itself.
bool Exists(const std::string& path)
{
    struct stat info { };
    return ::lstat(path.c_str(), &info) == 0;
}

// Each test runs in its own scratch directory, so relative names such as "image.tmp" land there.
class FileTest : public ScratchDirTest { };

TEST_F(FileTest, WriteThatNeverReachedTheDiskFailsEveryLaterStep)
{
    File file;
    // /dev/full accepts the open and then refuses every write with ENOSPC.
    ASSERT_TRUE(file.Open("/dev/full", "w+b"));
    // Small writes land in the buffer; the disk says no when it is written out.
    static_cast<void>(file.Write("a line of the image\n"));
    EXPECT_FALSE(file.Flush());
    EXPECT_EQ(file.LastErrno(), ENOSPC);
    // Once a write has failed, Write, Rewind and CloseChecked all keep answering false, and the
    // file ends closed.
    EXPECT_FALSE(file.Write("more")) << "a failed write stays failed";
    EXPECT_FALSE(file.Rewind()) << "nobody reads back an image that is not on disk";
    EXPECT_FALSE(file.CloseChecked());
    EXPECT_FALSE(file.IsOpen());
}

TEST_F(FileTest, WriteLargerThanTheBufferFailsAtOnce)
{
    File file;
    ASSERT_TRUE(file.Open("/dev/full", "w+b"));
    // 64 KiB cannot be held in the buffer, so the device refuses it within Write itself rather
    // than at a later flush.
    EXPECT_FALSE(file.Write(std::string(64 * 1024, 'x')));
    EXPECT_EQ(file.LastErrno(), ENOSPC);
}

TEST_F(FileTest, RewindWritesOutSoThatReadsSeeEverything)
{
    File file;
    // An empty folder argument creates the file under the current directory.
    ASSERT_EQ(file.CreateNew("", "image.tmp"), File::CreateResult::Created);
    ASSERT_TRUE(file.Write("0123456789"));
    // Rewind writes the buffer out first: a separate stream already sees all ten bytes, and
    // reading starts again at the first byte.
    ASSERT_TRUE(file.Rewind());
    EXPECT_EQ(ReadTextFile("image.tmp"), "0123456789");
    std::uint8_t byte = 0;
    ASSERT_EQ(file.ReadByte(byte), File::ReadResult::Byte);
    EXPECT_EQ(byte, '0');
    EXPECT_EQ(file.Remove(), File::RemoveResult::Removed);
}

TEST_F(FileTest, DiskThatFillsUpShowsInTheRemovalToo)
{
    File file;
    ASSERT_EQ(file.CreateNew("", "image.tmp"), File::CreateResult::Created);
    {
        FileSizeLimit limit(1000);
        ASSERT_TRUE(limit.Ok());
        // 2000 bytes against a cap of 1000 fail with EFBIG once written out.
        static_cast<void>(file.Write(std::string(2000, 'x')));
        EXPECT_FALSE(file.Flush());
        EXPECT_EQ(file.LastErrno(), EFBIG);
    }
    // Remove still deletes the file but reports CloseFailed, because its data never reached the
    // disk.
    EXPECT_EQ(file.Remove(), File::RemoveResult::CloseFailed);
    EXPECT_FALSE(Exists("image.tmp")) << "a file that could not be written is still deleted";
}

TEST_F(FileTest, BytesInMemoryReadLikeAFile)
{
    File file;
    // Bytes held in memory can be read and rewound like a file but never written.
    file.OpenBytes({ 'h', 'i' });
    ASSERT_TRUE(file.IsOpen());
    std::uint8_t byte = 0;
    ASSERT_EQ(file.ReadByte(byte), File::ReadResult::Byte);
    EXPECT_EQ(byte, 'h');
    ASSERT_EQ(file.ReadByte(byte), File::ReadResult::Byte);
    EXPECT_EQ(byte, 'i');
    EXPECT_EQ(file.ReadByte(byte), File::ReadResult::End);
    ASSERT_TRUE(file.Rewind());
    ASSERT_EQ(file.ReadByte(byte), File::ReadResult::Byte);
    EXPECT_EQ(byte, 'h');
    EXPECT_FALSE(file.Write("x"));
    file.Close();
    EXPECT_FALSE(file.IsOpen());
}

TEST_F(FileTest, CreatedFileIsReadableByItsOwnerOnly)
{
    // With the umask at 0 the mode comes from CreateNew alone; the umask is restored before any
    // assertion so that a failure cannot leave it at 0 for later tests.
    const mode_t saved = ::umask(0);
    File file;
    const auto created = file.CreateNew("", "image.tmp");
    ::umask(saved);
    ASSERT_EQ(created, File::CreateResult::Created);
    struct stat info { };
    ASSERT_EQ(::stat("image.tmp", &info), 0);
    // The 07777 mask drops the file-type bits, leaving permission, setuid, setgid and sticky bits,
    // which must be exactly owner read and write.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(file.Remove(), File::RemoveResult::Removed);
}

// Something under the name before the loader comes: none of it is opened, followed or changed.
struct TakenCase {
    const char* name;
    // Puts something under "image.tmp" before the file is created.
    std::function<void()> plant;
};

// Failure messages name the case instead of printing its function.
void PrintTo(const TakenCase& c, std::ostream* os)
{
    *os << c.name;
}

class TakenNameTest : public FileTest, public ::testing::WithParamInterface<TakenCase> { };

TEST_P(TakenNameTest, IsNeverOpenedNorFollowed)
{
    // A file with known content, to show that nothing is written through a link to it.
    ASSERT_NO_FATAL_FAILURE(WriteTextFile("victim", "keep me"));
    GetParam().plant();
    const auto before = scratch.Entries();

    File file;
    // Every plant, the dangling link included, gives NameTaken; the Entries comparison shows that
    // no file was made at the target of the dangling link either.
    EXPECT_EQ(file.CreateNew("", "image.tmp"), File::CreateResult::NameTaken);
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(ReadTextFile("victim"), "keep me");
    EXPECT_EQ(scratch.Entries(), before) << "nothing created through a link";
}

// The last lambda names each instance after its case.
INSTANTIATE_TEST_SUITE_P(Plants, TakenNameTest,
    ::testing::Values(TakenCase { "file", [] { WriteTextFile("image.tmp", "theirs"); } },
        TakenCase { "directory", [] { ASSERT_EQ(::mkdir("image.tmp", 0700), 0); } },
        TakenCase { "link_to_a_file", [] { ASSERT_EQ(::symlink("victim", "image.tmp"), 0); } },
        TakenCase { "dangling_link", [] { ASSERT_EQ(::symlink("made-through-the-link", "image.tmp"), 0); } }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FileTest, ExistingFileUnderTheNameKeepsItsContent)
{
    ASSERT_NO_FATAL_FAILURE(WriteTextFile("image.tmp", "theirs"));
    File file;
    // A plain file under the name is refused and keeps its content.
    EXPECT_EQ(file.CreateNew("", "image.tmp"), File::CreateResult::NameTaken);
    EXPECT_EQ(ReadTextFile("image.tmp"), "theirs");
}

// What became of the name between creating the file and deleting it.
struct AfterwardsCase {
    const char* name;
    // Runs after the file is created and written, before Remove.
    std::function<void(const std::string&)> change; // gets the file's name
    // What Remove must report.
    File::RemoveResult result;
    // Whether anything must still be under the name after Remove.
    bool nameStays;
};

void PrintTo(const AfterwardsCase& c, std::ostream* os)
{
    *os << c.name;
}

class RemoveTest : public FileTest, public ::testing::WithParamInterface<AfterwardsCase> { };

TEST_P(RemoveTest, DeletesOnlyTheFileItCreated)
{
    ASSERT_NO_FATAL_FAILURE(WriteTextFile("victim", "keep me"));
    File file;
    ASSERT_EQ(file.CreateNew("", "image.tmp"), File::CreateResult::Created);
    ASSERT_TRUE(file.Write("ours"));
    GetParam().change("image.tmp");

    // A name already deleted by someone else still counts as Removed; anything new under the name,
    // whether file, link or directory, gives NotOurs and is left in place.
    EXPECT_EQ(file.Remove(), GetParam().result);
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(Exists("image.tmp"), GetParam().nameStays);
    EXPECT_EQ(ReadTextFile("victim"), "keep me");
}

INSTANTIATE_TEST_SUITE_P(Names, RemoveTest,
    ::testing::Values(AfterwardsCase { "unchanged", [](const std::string&) {}, File::RemoveResult::Removed, false },
        AfterwardsCase { "deleted_by_someone", [](const std::string& name) { ASSERT_EQ(::unlink(name.c_str()), 0); },
            File::RemoveResult::Removed, false },
        AfterwardsCase { "renamed_over_by_another_file",
            [](const std::string& name) {
                WriteTextFile("other", "theirs");
                // rename puts a different file under the name, so the name no longer leads to the
                // file that was created.
                ASSERT_EQ(::rename("other", name.c_str()), 0);
            },
            File::RemoveResult::NotOurs, true },
        AfterwardsCase { "replaced_by_a_link",
            [](const std::string& name) {
                ASSERT_EQ(::unlink(name.c_str()), 0);
                // The link points at victim; Remove must neither delete it nor touch victim
                // through it.
                ASSERT_EQ(::symlink("victim", name.c_str()), 0);
            },
            File::RemoveResult::NotOurs, true },
        AfterwardsCase { "replaced_by_a_directory",
            [](const std::string& name) {
                ASSERT_EQ(::unlink(name.c_str()), 0);
                // A directory under the name must be left alone as well.
                ASSERT_EQ(::mkdir(name.c_str(), 0700), 0);
            },
            File::RemoveResult::NotOurs, true }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FileTest, FileOpenedByPathIsNeverDeleted)
{
    ASSERT_NO_FATAL_FAILURE(WriteTextFile("app.hex", ":00000001FF\n"));
    File file;
    ASSERT_TRUE(file.Open("app.hex", "rb"));
    // A file only opened, not created, is never deleted: Remove reports NotOurs and closes it.
    EXPECT_EQ(file.Remove(), File::RemoveResult::NotOurs);
    EXPECT_FALSE(file.IsOpen());
    EXPECT_TRUE(Exists("app.hex"));
}

TEST_F(FileTest, RemovalThatTheFolderRefusesIsReportedAndCanBeTriedAgain)
{
    // Root deletes in any folder, so the piece runs as a user that permissions stop.
    ASSERT_EQ(::chown(scratch.Path().c_str(), UnprivilegedId(), static_cast<gid_t>(-1)), 0);
    const std::string folder = scratch.Path();
    // Each step that goes wrong returns its own code from 1 to 5; 0 means every step held.
    const int outcome = RunUnprivileged([&folder] {
        File file;
        if (file.CreateNew("", "image.tmp") != File::CreateResult::Created)
            return 1;
        // Without write permission on the folder the unlink fails with EACCES.
        if (::chmod(folder.c_str(), 0500) != 0)
            return 2;
        // The result, errno and open state are taken before the folder's permission is restored.
        const File::RemoveResult refused = file.Remove();
        const int refusedErrno = file.LastErrno();
        const bool stillOpen = file.IsOpen();
        ::chmod(folder.c_str(), 0700);
        // A refused removal reports RemoveFailed with the errno and keeps the file open, so it can
        // be tried again.
        if (refused != File::RemoveResult::RemoveFailed || refusedErrno != EACCES || !stillOpen)
            return 3;
        // Once the folder is writable again the second attempt deletes the file.
        if (file.Remove() != File::RemoveResult::Removed)
            return 4;
        return Exists("image.tmp") ? 5 : 0;
    });
    EXPECT_EQ(outcome, 0);
}

} // namespace
