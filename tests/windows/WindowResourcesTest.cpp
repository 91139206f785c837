// dk4xx-loader.exe's resources as the program carries them, read from the file: the form's and
// the About box's templates to the dialog unit and style bit, the port list, the menu, the keys,
// the strings, the icons, the version and the manifest.
#include "FormTemplate.h"
#include "LoaderWindow.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

namespace window {
namespace {

// The program's file, loaded for its resources only.
class ResourceFile {
public:
    // The two flags map the program as data and as an image resource without running its code,
    // which is enough for the resource functions below; on failure m_module stays null, which
    // SetUp reports.
    ResourceFile()
        : m_module(::LoadLibraryExW(
            LoaderProcess::ProgramPath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE))
    {
    }
    ~ResourceFile()
    {
        if (m_module != nullptr)
            ::FreeLibrary(m_module);
    }
    // Copying is deleted, so FreeLibrary runs once for each load.
    ResourceFile(const ResourceFile&) = delete;
    ResourceFile& operator=(const ResourceFile&) = delete;

    HMODULE Module() const { return m_module; }

    // Returns the resource's bytes inside the mapped module, or an empty span when the id and type
    // are not found; the span is valid only while this ResourceFile lives.
    std::span<const std::uint8_t> Bytes(int id, LPCWSTR type) const
    {
        HRSRC found = ::FindResourceW(m_module, MAKEINTRESOURCEW(id), type);
        if (found == nullptr)
            return {};
        HGLOBAL loaded = ::LoadResource(m_module, found);
        const auto* data = static_cast<const std::uint8_t*>(::LockResource(loaded));
        return { data, ::SizeofResource(m_module, found) };
    }

    std::string String(UINT id) const
    {
        wchar_t text[256] {};
        // LoadStringW copies at most 255 characters plus a terminator and returns 0 when the
        // string is absent, which gives an empty result.
        const int length = ::LoadStringW(m_module, id, text, static_cast<int>(std::size(text)));
        return Narrow(std::wstring(text, static_cast<std::size_t>(length > 0 ? length : 0)));
    }

private:
    HMODULE m_module;
};

// Reads a dialog template field by field.
class TemplateReader {
public:
    explicit TemplateReader(std::span<const std::uint8_t> bytes)
        : m_bytes(bytes)
    {
    }

    // A read past the end yields zero but still advances the offset, so a short template reads as
    // zeros instead of running off the span; values are copied in the machine's little-endian
    // order, as the resource bytes are stored.
    template <typename Number> Number Read()
    {
        Number value {};
        if (m_offset + sizeof value <= m_bytes.size())
            std::memcpy(&value, m_bytes.data() + m_offset, sizeof value);
        m_offset += sizeof value;
        return value;
    }
    std::uint16_t Word() { return Read<std::uint16_t>(); }
    std::uint32_t Dword() { return Read<std::uint32_t>(); }
    std::int16_t Short() { return Read<std::int16_t>(); }

    // A string, or an ordinal written as "#n".
    std::string StringOrOrdinal()
    {
        // A 0xFFFF word marks an ordinal: it is skipped and the next word is the number, so the
        // words FFFF 0080 read as "#128".
        if (Peek() == 0xFFFF) {
            Word();
            return "#" + std::to_string(Word());
        }
        return Text();
    }
    // A control's class: a name, or the ordinal of a predefined class.
    std::string ClassName()
    {
        // Ordinals 0x80 to 0x85 stand for the predefined classes in this order; for example "#130"
        // is 0x80 + 2 and comes back as "Static", and any other name or ordinal is returned
        // unchanged.
        static constexpr std::array<const char*, 6> kClasses { "Button", "Edit", "Static", "ListBox", "ScrollBar",
            "ComboBox" };
        const std::string name = StringOrOrdinal();
        for (std::size_t n = 0; n < kClasses.size(); ++n) {
            if (name == "#" + std::to_string(0x80 + n))
                return kClasses[n];
        }
        return name;
    }
    std::string Text()
    {
        std::wstring text;
        // UTF-16 units are read up to a zero unit, which is consumed, or to the end of the bytes.
        while (m_offset + 2 <= m_bytes.size()) {
            const std::uint16_t unit = Word();
            if (unit == 0)
                break;
            text += static_cast<wchar_t>(unit);
        }
        return Narrow(text);
    }
    // Rounds the offset up to a multiple of 4, as each item of a dialog template starts on a DWORD
    // boundary: 13 becomes 16, and 16 stays 16.
    void AlignToDword() { m_offset = (m_offset + 3) & ~std::size_t { 3 }; }

private:
    // Looks at the next word without advancing; past the end it gives 0, which is never taken for
    // an ordinal.
    std::uint16_t Peek() const
    {
        std::uint16_t value = 0;
        if (m_offset + 2 <= m_bytes.size())
            std::memcpy(&value, m_bytes.data() + m_offset, 2);
        return value;
    }

    std::span<const std::uint8_t> m_bytes;
    std::size_t m_offset = 0;
};

struct DialogItem {
    int id;
    std::string className;
    std::string caption;
    // Left, top, right and bottom in dialog units, built from the template's x, y, width and
    // height.
    RECT units;
    DWORD style;
    DWORD extendedStyle;
};

struct Dialog {
    DWORD style = 0;
    DWORD extendedStyle = 0;
    SIZE size {};
    std::string caption;
    int pointSize = 0;
    int weight = 0;
    int italic = 0;
    int charset = 0;
    std::string font;
    std::vector<DialogItem> items;
};

// Any id whose low 16 bits are all ones becomes -1, so a classic template's word 0xFFFF and an
// extended one's 0xFFFFFFFF both compare equal to the -1 in the expected items.
int ControlId(std::uint32_t id)
{
    return (id & 0xFFFF) == 0xFFFF ? -1 : static_cast<int>(id);
}

Dialog ReadDialog(std::span<const std::uint8_t> bytes)
{
    TemplateReader reader(bytes);
    Dialog dialog;
    // An extended template has 0xFFFF as its second word, right after the version word, so bytes 2
    // and 3 tell the two layouts apart.
    const bool extended = bytes.size() >= 4 && bytes[2] == 0xFF && bytes[3] == 0xFF;
    std::uint16_t count = 0;
    // The extended header stores the extended style before the style; the classic header stores
    // them the other way round.
    if (extended) {
        reader.Dword(); // version and signature
        reader.Dword(); // help identifier
        dialog.extendedStyle = reader.Dword();
        dialog.style = reader.Dword();
    } else {
        dialog.style = reader.Dword();
        dialog.extendedStyle = reader.Dword();
    }
    count = reader.Word();
    // The dialog's x and y are read only to reach the size, which is all that the tests check.
    reader.Short();
    reader.Short();
    dialog.size.cx = reader.Short();
    dialog.size.cy = reader.Short();
    reader.StringOrOrdinal(); // menu
    reader.StringOrOrdinal(); // class
    dialog.caption = reader.Text();
    // Font fields are present only when DS_SETFONT is set; the weight, italic and charset fields
    // exist only in the extended layout.
    if ((dialog.style & DS_SETFONT) != 0) {
        dialog.pointSize = reader.Word();
        if (extended) {
            dialog.weight = reader.Word();
            dialog.italic = reader.Read<std::uint8_t>();
            dialog.charset = reader.Read<std::uint8_t>();
        }
        dialog.font = reader.Text();
    }
    for (std::uint16_t n = 0; n < count; ++n) {
        reader.AlignToDword();
        DialogItem item {};
        if (extended) {
            reader.Dword(); // help identifier
            item.extendedStyle = reader.Dword();
            item.style = reader.Dword();
        } else {
            item.style = reader.Dword();
            item.extendedStyle = reader.Dword();
        }
        const int x = reader.Short();
        const int y = reader.Short();
        const int width = reader.Short();
        const int height = reader.Short();
        item.units = { x, y, x + width, y + height };
        // The control id is a DWORD in the extended layout and a word in the classic one.
        item.id = ControlId(extended ? reader.Dword() : reader.Word());
        item.className = reader.ClassName();
        item.caption = reader.StringOrOrdinal();
        // The count of creation-data bytes is read, and that many bytes are skipped, so the next
        // item starts where it should.
        const std::uint16_t extra = reader.Word();
        for (std::uint16_t skip = 0; skip < extra; ++skip)
            reader.Read<std::uint8_t>();
        dialog.items.push_back(item);
    }
    return dialog;
}

bool SameClass(const std::string& one, std::string_view other)
{
    // Class names compare ordinally without case, so "BUTTON" matches "Button".
    return ::CompareStringOrdinal(Wide(one).c_str(), -1, Wide(std::string(other)).c_str(), -1, TRUE) == CSTR_EQUAL;
}

std::string Describe(const DialogItem& item)
{
    char text[160];
    // One line per control for the trace; snprintf cuts it at 159 characters instead of
    // overflowing.
    std::snprintf(text, sizeof text, "%d %s (%ld,%ld,%ld,%ld) style %08lX ex %08lX", item.id, item.className.c_str(),
        item.units.left, item.units.top, item.units.right - item.units.left, item.units.bottom - item.units.top,
        static_cast<unsigned long>(item.style), static_cast<unsigned long>(item.extendedStyle));
    return text;
}

class WindowResourcesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An assertion in SetUp ends the test here when the program's file could not be loaded.
        ASSERT_NE(file.Module(), nullptr) << "cannot read " << Narrow(LoaderProcess::ProgramPath());
    }

    ResourceFile file;
};

TEST_F(WindowResourcesTest, FormTemplateHoldsItsControlsExactly)
{
    // The template must match kFormUnits and kFormControls from FormTemplate.h control by control,
    // in the same order.
    const Dialog form = ReadDialog(file.Bytes(IDD_TOLVANELOADERPC_FORM, RT_DIALOG));
    EXPECT_EQ(form.style, 0x40000040u);
    EXPECT_EQ(form.extendedStyle, 0x00020220u);
    EXPECT_EQ(form.size.cx, kFormUnits.cx);
    EXPECT_EQ(form.size.cy, kFormUnits.cy);
    EXPECT_EQ(form.font, "MS Sans Serif");
    EXPECT_EQ(form.pointSize, 8);
    EXPECT_EQ(form.weight, 0);
    EXPECT_EQ(form.italic, 0);
    EXPECT_EQ(form.charset, DEFAULT_CHARSET);
    ASSERT_EQ(form.items.size(), kFormControls.size());
    for (std::size_t n = 0; n < kFormControls.size(); ++n) {
        const TemplateControl& expected = kFormControls[n];
        const DialogItem& item = form.items[n];
        // Controls are numbered from 1 in the trace, together with the whole item as read.
        SCOPED_TRACE("control " + std::to_string(n + 1) + ": " + Describe(item));
        EXPECT_EQ(item.id, expected.id);
        EXPECT_TRUE(SameClass(item.className, expected.className)) << item.className;
        EXPECT_EQ(item.caption, expected.caption);
        EXPECT_TRUE(::EqualRect(&item.units, &expected.units));
        EXPECT_EQ(item.style, expected.style);
        EXPECT_EQ(item.extendedStyle, expected.extendedStyle);
    }
}

TEST_F(WindowResourcesTest, PortListIsComOneToThirtyInOrder)
{
    // The dialog-init data is a run of records (control id, message, byte length, bytes) that ends
    // with a zero control id; the size bound stops the loop after 31 entries, so 480 catches extra
    // ones.
    const std::span<const std::uint8_t> data = file.Bytes(IDD_TOLVANELOADERPC_FORM, MAKEINTRESOURCEW(RT_DLGINIT_TYPE));
    TemplateReader reader(data);
    std::vector<std::string> ports;
    for (std::uint16_t control = reader.Word(); control != 0 && ports.size() <= 30; control = reader.Word()) {
        EXPECT_EQ(control, IDC_PORT);
        EXPECT_EQ(reader.Word(), DLGINIT_ADDSTRING);
        const std::uint32_t length = reader.Dword();
        std::string text;
        // The length counts every stored byte, including the terminating zero, so each entry reads
        // as, for example, "COM1" followed by '\0'.
        for (std::uint32_t n = 0; n < length; ++n)
            text += static_cast<char>(reader.Read<std::uint8_t>());
        ports.push_back(text);
    }
    ASSERT_EQ(ports.size(), 30u);
    for (std::size_t n = 0; n < ports.size(); ++n)
        EXPECT_EQ(ports[n], "COM" + std::to_string(n + 1) + std::string(1, '\0')) << "entry " << n;
}

TEST_F(WindowResourcesTest, AboutBoxTemplate)
{
    const Dialog about = ReadDialog(file.Bytes(IDD_ABOUTBOX, RT_DIALOG));
    // Only the style, size, caption and font of the box are checked; the items' extended styles
    // are not compared.
    EXPECT_EQ(about.style, 0x80C800C0u);
    EXPECT_EQ(about.size.cx, 253);
    EXPECT_EQ(about.size.cy, 60);
    EXPECT_EQ(about.caption, "About Tolvane  DK4xx  PC  Loader");
    EXPECT_EQ(about.font, "MS Sans Serif");
    EXPECT_EQ(about.pointSize, 8);
    // The first control's caption is an ordinal, which StringOrOrdinal reads as "#128"; each
    // rectangle is written as x, y, x + width, y + height to match DialogItem::units.
    const std::vector<DialogItem> expected {
        { -1, "Static", "#128", { 11, 17, 11 + 21, 17 + 20 }, 0x50000003, 0 },
        { -1, "Static", "Tolvane DK4xxPCLoader Version 1.0", { 39, 15, 39 + 144, 15 + 12 }, 0x50020080, 0 },
        { IDOK, "Button", "OK", { 196, 7, 196 + 50, 7 + 14 }, 0x50030001, 0 },
    };
    ASSERT_EQ(about.items.size(), expected.size());
    for (std::size_t n = 0; n < expected.size(); ++n) {
        SCOPED_TRACE(Describe(about.items[n]));
        EXPECT_EQ(about.items[n].id, expected[n].id);
        EXPECT_TRUE(SameClass(about.items[n].className, expected[n].className));
        EXPECT_EQ(about.items[n].caption, expected[n].caption);
        EXPECT_TRUE(::EqualRect(&about.items[n].units, &expected[n].units));
        EXPECT_EQ(about.items[n].style, expected[n].style);
    }
}

TEST_F(WindowResourcesTest, MenuKeysAndStrings)
{
    HMENU menu = ::LoadMenuW(file.Module(), MAKEINTRESOURCEW(IDR_MAINFRAME));
    ASSERT_NE(menu, nullptr);
    wchar_t text[64] {};
    // The menu bar must hold Help alone, and Help must hold one item that sends ID_APP_ABOUT.
    ASSERT_EQ(::GetMenuItemCount(menu), 1) << "Help only";
    ::GetMenuStringW(menu, 0, text, 64, MF_BYPOSITION);
    EXPECT_EQ(Narrow(text), "&Help");
    HMENU help = ::GetSubMenu(menu, 0);
    ASSERT_EQ(::GetMenuItemCount(help), 1);
    ::GetMenuStringW(help, 0, text, 64, MF_BYPOSITION);
    EXPECT_EQ(Narrow(text), "&About TolvaneLoaderPC...");
    EXPECT_EQ(::GetMenuItemID(help, 0), static_cast<UINT>(ID_APP_ABOUT));
    ::DestroyMenu(menu);

    HACCEL keys = ::LoadAcceleratorsW(file.Module(), MAKEINTRESOURCEW(IDR_MAINFRAME));
    ASSERT_NE(keys, nullptr);
    // The first call, with no buffer, returns the number of entries; the second fills the table.
    std::vector<ACCEL> table(static_cast<std::size_t>(::CopyAcceleratorTableW(keys, nullptr, 0)));
    ::CopyAcceleratorTableW(keys, table.data(), static_cast<int>(table.size()));
    const std::vector<ACCEL> expected {
        { FVIRTKEY | FCONTROL, 'N', ID_FILE_NEW },
        { FVIRTKEY | FCONTROL, 'O', ID_FILE_OPEN },
        { FVIRTKEY | FCONTROL, 'S', ID_FILE_SAVE },
        { FVIRTKEY | FCONTROL, 'Z', ID_EDIT_UNDO },
        { FVIRTKEY | FCONTROL, 'X', ID_EDIT_CUT },
        { FVIRTKEY | FCONTROL, 'C', ID_EDIT_COPY },
        { FVIRTKEY | FCONTROL, 'V', ID_EDIT_PASTE },
        { FVIRTKEY | FALT, VK_BACK, ID_EDIT_UNDO },
        { FVIRTKEY | FSHIFT, VK_DELETE, ID_EDIT_CUT },
        { FVIRTKEY | FCONTROL, VK_INSERT, ID_EDIT_COPY },
        { FVIRTKEY | FSHIFT, VK_INSERT, ID_EDIT_PASTE },
        { FVIRTKEY, VK_F6, ID_NEXT_PANE },
        { FVIRTKEY | FSHIFT, VK_F6, ID_PREV_PANE },
    };
    ASSERT_EQ(table.size(), expected.size());
    for (std::size_t n = 0; n < expected.size(); ++n) {
        SCOPED_TRACE("key " + std::to_string(n + 1));
        // FNOINVERT is masked off, so an entry matches whether or not that bit is set.
        EXPECT_EQ(table[n].fVirt & ~FNOINVERT, expected[n].fVirt);
        EXPECT_EQ(table[n].key, expected[n].key);
        EXPECT_EQ(table[n].cmd, expected[n].cmd);
    }
    ::DestroyAcceleratorTable(keys);

    // The main string holds newline-separated fields, the empty ones included.
    EXPECT_EQ(file.String(IDR_MAINFRAME),
        "Tolvane DK4xx PC Loader\n\nTolvane\n\n\nTolvaneLoaderPC.Document\nTolvane Document");
    EXPECT_EQ(file.String(IDS_APP_TITLE), "TolvaneLoaderPC");
    EXPECT_EQ(file.String(IDS_IDLE_MESSAGE), "Ready");
    // The MRU string is looked up by the sixteenth MRU command id.
    EXPECT_EQ(file.String(ID_FILE_MRU_FILE1 + 15), "Open this document");
    EXPECT_EQ(file.String(ID_INDICATOR_CAPS), "CAP");
}

// A program's version resource: the numbers, the texts and the language.
void ExpectProjectVersion(const std::wstring& path)
{
    SCOPED_TRACE(Narrow(path));
    // GetFileVersionInfoSizeW returns 0 when there is no version resource, which leaves the vector
    // empty and stops the test at the next line.
    std::vector<std::uint8_t> version(::GetFileVersionInfoSizeW(path.c_str(), nullptr));
    ASSERT_FALSE(version.empty());
    ASSERT_TRUE(::GetFileVersionInfoW(path.c_str(), 0, static_cast<DWORD>(version.size()), version.data()));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(::VerQueryValueW(version.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    // Each DWORD packs two 16-bit parts, high then low: 0x00010000 is 1.0 and 0x00000001 is 0.1,
    // together 1.0.0.1.
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0x00000001u) << "1.0.0.1: the project's tweak number too";
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwProductVersionLS, 0x00000001u);
    const auto value = [&version](const wchar_t* name) {
        wchar_t* text = nullptr;
        UINT characters = 0;
        const std::wstring key = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
        if (!::VerQueryValueW(version.data(), key.c_str(), reinterpret_cast<void**>(&text), &characters))
            return std::string("<none>");
        return Narrow(std::wstring(text));
    };
    EXPECT_EQ(value(L"FileVersion"), "1, 0, 0, 1");
    EXPECT_EQ(value(L"ProductVersion"), "1, 0, 0, 1");
    EXPECT_EQ(value(L"CompanyName"), "");
    EXPECT_EQ(value(L"LegalTrademarks"), "");
    DWORD* translation = nullptr;
    ASSERT_TRUE(::VerQueryValueW(
        version.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &length));
    // The language sits in the low word and the code page in the high word, so 0x0409 and 0x04B0
    // match the "040904B0" block that value queries.
    EXPECT_EQ(*translation, 0x04B00409u) << "US English, Unicode";
}

// Icon 128: one image of 32 x 32 in 16 colours; icon 129: 32 x 32 and 16 x 16, 16 colours.
TEST_F(WindowResourcesTest, IconsVersionAndManifest)
{
    struct IconCase {
        int id;
        std::vector<int> sizes;
    };
    for (const IconCase& icon : { IconCase { IDR_MAINFRAME, { 32 } }, IconCase { IDR_TOLVANTYPE, { 32, 16 } } }) {
        // A group-icon resource starts with a reserved word, a type word and a count, followed by
        // one 14-byte entry per image.
        TemplateReader group(file.Bytes(icon.id, RT_GROUP_ICON));
        group.Word();
        EXPECT_EQ(group.Word(), 1) << "an icon group";
        const std::uint16_t count = group.Word();
        ASSERT_EQ(count, icon.sizes.size()) << "icon " << icon.id;
        // Every field of an entry is read, the unchecked ones too, so the offset lands on the next
        // entry.
        for (std::uint16_t n = 0; n < count; ++n) {
            const int width = group.Read<std::uint8_t>();
            const int height = group.Read<std::uint8_t>();
            const int colours = group.Read<std::uint8_t>();
            group.Read<std::uint8_t>();
            group.Word(); // planes
            const int bits = group.Word();
            group.Dword();
            group.Word();
            EXPECT_EQ(width, icon.sizes[n]) << "icon " << icon.id;
            EXPECT_EQ(height, icon.sizes[n]) << "icon " << icon.id;
            // Either field may carry the depth: a colour count of 16 or 4 bits per pixel.
            EXPECT_TRUE(colours == 16 || bits == 4) << "icon " << icon.id << ": 16 colours";
        }
    }

    ExpectProjectVersion(LoaderProcess::ProgramPath());
    // dk4xx-load.exe, beside the window, carries the same numbers.
    const std::wstring window = LoaderProcess::ProgramPath();
    // The folder is everything up to and including the last slash or backslash; with neither
    // present, npos + 1 is 0 and only the file name remains.
    ExpectProjectVersion(window.substr(0, window.find_last_of(L"\\/") + 1) + L"dk4xx-load.exe");

    // The manifest is resource 1; its text is searched for the two substrings rather than parsed.
    const std::span<const std::uint8_t> manifest = file.Bytes(1, RT_MANIFEST);
    const std::string text(manifest.begin(), manifest.end());
    EXPECT_NE(text.find("Microsoft.Windows.Common-Controls"), std::string::npos) << "visual styles";
    EXPECT_NE(text.find("PerMonitorV2"), std::string::npos) << "per-monitor DPI awareness";
}

} // namespace
} // namespace window
