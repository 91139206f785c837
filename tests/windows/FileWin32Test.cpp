// Files on Windows: UTF-8 paths in any language, working files made only where nothing has their
// name, kept from other programs while open, and deleted only when they are ours.
#include "engine/File.h"
#include "engine/HexFileCheck.h"
#include "serial/Win32Text.h"

#include "EngineTestSupport.h"

#include <windows.h>

#include <filesystem>

namespace {

using namespace enginetest;

// u8string gives char8_t UTF-8 bytes, copied as they are into the std::string form that File and
// ReadHexFile take.
std::string Utf8(const std::filesystem::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// Through the path itself: a narrow file name would pass the local code page.
void WriteFile(const std::filesystem::path& path, std::string_view text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // A fatal assertion in a helper ends only this helper; the calling test goes on.
    ASSERT_TRUE(out.good()) << Utf8(path);
}

std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    // Binary mode, so no CR LF translation. A missing file gives an empty string.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class FileWin32Test : public ScratchDirTest {
protected:
    // The base SetUp runs first, because scratch.Path() is used right after it.
    void SetUp() override
    {
        ScratchDirTest::SetUp();
        // A folder name in other scripts, as a user's folder may well have.
        folder = std::filesystem::path(scratch.Path()) / std::filesystem::path(u8"Prüfstand ß 試験");
        // create_directory returns false when the folder already exists, so a leftover folder
        // fails the test.
        ASSERT_TRUE(std::filesystem::create_directory(folder));
    }

    std::filesystem::path folder;
};

TEST_F(FileWin32Test, WorkingFileIsMadeWrittenAndDeletedInAFolderOfAnyName)
{
    File file;
    ASSERT_EQ(file.CreateNew(Utf8(folder), "writehex_T140309D030526.TMP"), File::CreateResult::Created)
        << file.LastErrorText();
    const std::filesystem::path path = folder / "writehex_T140309D030526.TMP";
    EXPECT_TRUE(std::filesystem::exists(path));
    // The working file is written and then read back while it is still open.
    ASSERT_TRUE(file.Write(std::string_view(" 0 f a0ff\n")));
    EXPECT_EQ(FileText(file), " 0 f a0ff\n");
    // Remove also closes the file, which the IsOpen check confirms.
    EXPECT_EQ(file.Remove(), File::RemoveResult::Removed);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(file.IsOpen());
}

TEST_F(FileWin32Test, ANameThatIsTakenIsNeitherOpenedNorTruncated)
{
    WriteFile(folder / "taken.TMP", "someone else's");
    // A directory with the wanted name counts as taken, just like a file.
    ASSERT_TRUE(std::filesystem::create_directory(folder / "folder.TMP"));
    File file;
    EXPECT_EQ(file.CreateNew(Utf8(folder), "taken.TMP"), File::CreateResult::NameTaken);
    EXPECT_EQ(file.CreateNew(Utf8(folder), "folder.TMP"), File::CreateResult::NameTaken);
    // The content is unchanged, so CreateNew neither opened nor truncated the existing file.
    EXPECT_EQ(ReadFile(folder / "taken.TMP"), "someone else's");
    EXPECT_FALSE(file.IsOpen());
}

TEST_F(FileWin32Test, NoOtherProgramOpensOrDeletesAWorkingFileWhileItIsOpen)
{
    File file;
    ASSERT_EQ(file.CreateNew(Utf8(folder), "readhex_T140309D030526.TMP"), File::CreateResult::Created);
    const std::wstring path = (folder / "readhex_T140309D030526.TMP").wstring();
    // This call asks for every share mode. A refusal can therefore come only from the working
    // file's own sharing.
    const HANDLE other = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_EQ(other, INVALID_HANDLE_VALUE);
    // Closed if it did open, so that the handle does not leak or block the Remove below.
    if (other != INVALID_HANDLE_VALUE)
        ::CloseHandle(other);
    // Deleting by path must fail too while the working file is open.
    EXPECT_FALSE(::DeleteFileW(path.c_str()));
    EXPECT_EQ(file.Remove(), File::RemoveResult::Removed);
    EXPECT_FALSE(std::filesystem::exists(folder / "readhex_T140309D030526.TMP"));
}

TEST_F(FileWin32Test, AFileThatCannotBeMadeSaysWhyInTheSystemsWords)
{
    File file;
    // The parent folder does not exist. File reports this as ENOENT, the errno value, even on
    // Windows.
    EXPECT_EQ(file.CreateNew(Utf8(folder / "missing"), "writehex_x.TMP"), File::CreateResult::Failed);
    EXPECT_EQ(file.LastErrno(), ENOENT);
    EXPECT_FALSE(file.LastErrorText().empty());
    // A text holding "error " followed by a number would be a fallback, not the system's message.
    EXPECT_EQ(file.LastErrorText().find("error "), std::string::npos) << file.LastErrorText();
}

TEST_F(FileWin32Test, TheHexFileIsReadUnderAnyNameAndOnlyWhenItIsAFile)
{
    const std::filesystem::path hexPath = folder / u8"Firmware für Prüfstand.hex";
    // The name mixes non-ASCII letters and spaces.
    WriteFile(hexPath, HexFileText(VariedRecords(3)));
    const std::string hex = Utf8(hexPath);
    std::vector<std::uint8_t> bytes;
    EXPECT_TRUE(ReadHexFile(hex, bytes).ok);
    // The bytes come back exactly as written.
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), HexFileText(VariedRecords(3)));

    File file;
    // The three cases are a missing path, a folder, and a real file, each with its own result.
    EXPECT_EQ(file.OpenForReading(Utf8(folder / "absent.hex")), File::OpenResult::Missing);
    EXPECT_EQ(file.OpenForReading(Utf8(folder)), File::OpenResult::Directory);
    EXPECT_EQ(file.OpenForReading(hex), File::OpenResult::Opened);
}

} // namespace
