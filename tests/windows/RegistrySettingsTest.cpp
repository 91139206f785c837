// The form's settings in the user's registry: text values under a key of their own, written and
// read back across two instances (as across a restart), with UTF-8 intact; what is missing or not
// text is nothing.
#include "win/RegistrySettings.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// Key under HKEY_CURRENT_USER that these tests own; every test in the fixture starts and ends with
// it deleted.
constexpr const wchar_t* kTestKey = L"Software\\dk4xx-tests\\RegistrySettings";

class RegistrySettingsTest : public ::testing::Test {
protected:
    // Deleting the tree before each test means the first Read finds nothing, whatever an earlier
    // run left behind, and deleting it after leaves the user's registry as it was; the result is
    // ignored, so an absent key is no failure.
    void SetUp() override { ::RegDeleteTreeW(HKEY_CURRENT_USER, kTestKey); }
    void TearDown() override { ::RegDeleteTreeW(HKEY_CURRENT_USER, kTestKey); }
};

TEST_F(RegistrySettingsTest, WrittenValuesComeBackInAnotherInstance)
{
    // The file name carries non-ASCII characters as two- and three-byte UTF-8 sequences, so
    // reading it back tests that the UTF-8 survives the registry's wide strings.
    const std::string path = "C:\\Firmware\\\xc3\xa5rsskifte \xe2\x82\xac.hex";
    {
        // This instance is destroyed at the closing brace, before the second one is built, as
        // across a restart.
        RegistrySettings settings(kTestKey);
        EXPECT_EQ(settings.Read(settingkeys::kPort), std::nullopt) << "the key is not there yet";
        settings.Write(settingkeys::kPort, "COM12");
        settings.Write(settingkeys::kHexFile, path);
        settings.Write(settingkeys::kNextBoard, "1");
        // An empty value is still a value: it must read back as an empty string, not as nullopt.
        settings.Write(settingkeys::kReplyTimeout, "");
        // A second write to the same setting replaces the first.
        settings.Write(settingkeys::kNextBoard, "0");
    }
    const RegistrySettings settings(kTestKey);
    EXPECT_EQ(settings.Read(settingkeys::kPort), std::optional<std::string>("COM12"));
    EXPECT_EQ(settings.Read(settingkeys::kHexFile), std::optional<std::string>(path));
    EXPECT_EQ(settings.Read(settingkeys::kNextBoard), std::optional<std::string>("0")) << "the last write";
    EXPECT_EQ(settings.Read(settingkeys::kReplyTimeout), std::optional<std::string>(""));
    // A setting never written reads as nullopt.
    EXPECT_EQ(settings.Read(settingkeys::kLogShown), std::nullopt);
}

TEST_F(RegistrySettingsTest, AValueThatIsNotTextIsNothing)
{
    HKEY key = nullptr;
    // The key is written through the registry API directly, so a REG_DWORD can be planted where
    // RegistrySettings expects text.
    ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, kTestKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
        ERROR_SUCCESS);
    const DWORD seconds = 25;
    ::RegSetValueExW(key, L"ReplyTimeout", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&seconds), sizeof seconds);
    ::RegCloseKey(key);
    // A value of another type reads as nullopt, the same as an absent value.
    EXPECT_EQ(RegistrySettings(kTestKey).Read(settingkeys::kReplyTimeout), std::nullopt);
}

TEST(RegistrySettings, TheApplicationsKey)
{
    // The expected text fixes the full path that ApplicationKey builds under Software from the
    // section name.
    EXPECT_EQ(RegistrySettings::ApplicationKey(settingkeys::kSection),
        L"Software\\Local AppWizard-Generated Applications\\TolvaneLoaderPC\\Settings");
}

} // namespace
