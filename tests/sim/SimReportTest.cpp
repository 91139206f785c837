// The report: its image, its JSON and the files written from it.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "sim/SimReport.h"

namespace {

// Records 1 and 2 hold distinct patterns, while recordNumbers also logs a 0 and a repeated 2, so
// the frame log differs from the stored records. bytesReceived is above 2^32, so the JSON test
// checks a count wider than 32 bits.
sim::SimReport SampleReport()
{
    sim::SimReport report;
    report.syncsSent = 3;
    report.acknowledgements = 1;
    report.readyBytesSent = 7;
    report.eraseCommands = 2;
    report.framesReceived = 4;
    report.endOfLoadWords = 5;
    report.readRequests = 6;
    report.bytesReceived = 123456789012ULL;
    report.recordNumbers = { 2, 0, 1, 2 };
    for (std::uint8_t i = 0; i < 16; ++i) {
        // Record 2 gets F0 to FF and record 1 gets 00 to 0F, and record 2 is inserted first, so
        // the image tests can see ascending number order.
        report.records[2][i] = static_cast<std::uint8_t>(0xF0 + i);
        report.records[1][i] = i;
    }
    return report;
}

std::string ReadFile(const std::filesystem::path& path)
{
    // Binary mode keeps the image bytes exactly as written. A file that cannot be opened reads as
    // an empty string.
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

class SimReportFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "simreport.XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place through the string's buffer, so pattern then names
        // the directory it created.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override
    {
        std::error_code ignored;
        // The error_code overload keeps a failed removal from throwing out of TearDown.
        std::filesystem::remove_all(dir_, ignored);
    }
    std::filesystem::path dir_;
};

TEST(SimReportTest, ImageIsTheRecordsInAscendingNumberOrder)
{
    const std::vector<std::uint8_t> image = SampleReport().Image();
    // Two stored records of 16 bytes make 32 bytes. Record 1's 00..0F comes first even though
    // record 2 was filled first, and a report with no records gives an empty image.
    ASSERT_EQ(image.size(), 32u);
    for (std::size_t i = 0; i < 16; ++i) {
        EXPECT_EQ(image[i], i);
        EXPECT_EQ(image[16 + i], 0xF0 + i);
    }
    EXPECT_TRUE(sim::SimReport {}.Image().empty());
}

TEST(SimReportTest, JsonHoldsEveryCounterAndTheRecordsAsHex)
{
    const std::string json = SampleReport().ToJson();
    for (const char* field : { "\"syncsSent\": 3", "\"acknowledgements\": 1", "\"readyBytesSent\": 7",
             "\"eraseCommands\": 2", "\"framesReceived\": 4", "\"endOfLoadWords\": 5", "\"readRequests\": 6",
             "\"bytesReceived\": 123456789012", "\"recordNumbers\": [2, 0, 1, 2]",
             "\"1\": \"000102030405060708090a0b0c0d0e0f\"", "\"2\": \"f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff\"" }) {
        EXPECT_NE(json.find(field), std::string::npos) << field << " missing from\n" << json;
    }
    // Record keys must also appear in ascending order in the JSON.
    EXPECT_LT(json.find("\"1\":"), json.find("\"2\":"));
    EXPECT_EQ(json.front(), '{');
    // find_last_not_of finds the last character that is not a newline, so the text from there on
    // must be exactly a closing brace and one newline.
    EXPECT_EQ(json.substr(json.find_last_not_of('\n')), "}\n");
}

TEST(SimReportTest, EmptyReportIsStillCompleteJson)
{
    const std::string json = sim::SimReport {}.ToJson();
    EXPECT_NE(json.find("\"recordNumbers\": []"), std::string::npos) << json;
    EXPECT_NE(json.find("\"records\": {}"), std::string::npos) << json;
    EXPECT_NE(json.find("\"syncsSent\": 0"), std::string::npos) << json;
}

TEST_F(SimReportFilesTest, FilesHoldTheJsonAndTheImageBytes)
{
    const sim::SimReport report = SampleReport();
    ASSERT_TRUE(sim::WriteReportJson(report, (dir_ / "report.json").string()));
    ASSERT_TRUE(sim::WriteImage(report, (dir_ / "image.bin").string()));
    EXPECT_EQ(ReadFile(dir_ / "report.json"), report.ToJson());
    const std::vector<std::uint8_t> image = report.Image();
    EXPECT_EQ(ReadFile(dir_ / "image.bin"), std::string(image.begin(), image.end()));
}

TEST_F(SimReportFilesTest, UnwritablePathsFail)
{
    // Directories that do not exist make both writers fail. The last call names the temporary
    // directory itself.
    const std::string missingDir = (dir_ / "no" / "such" / "file").string();
    EXPECT_FALSE(sim::WriteReportJson(SampleReport(), missingDir));
    EXPECT_FALSE(sim::WriteImage(SampleReport(), missingDir));
    EXPECT_FALSE(sim::WriteImage(SampleReport(), dir_.string())); // a directory
}

} // namespace
