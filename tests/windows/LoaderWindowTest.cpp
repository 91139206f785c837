// dk4xx-loader.exe under Wine, driven from this process with standard window messages only (see
// LoaderWindow.h): the form as its template builds it, the preconditions' boxes, the About box,
// New and Open, the simulated target of --simulate with Cancel and a close during a load, and a
// whole round against a simulated target on a COM port.
//
// scripts/test-windows runs these on Xvfb in a Wine prefix of their own, where COM1 does not
// exist (so that no port of the machine is touched: the initial update says it cannot open COM1)
// and DK4XX_WINDOW_COM names a COM port linked to the Linux simulated target's pseudo-terminal.
#include "FormTemplate.h"
#include "LoaderWindow.h"

#include "engine/Texts.h"
#include "form/FormTexts.h"
#include "support/HexWriter.h"

#include "ProgramVersion.h"

#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

namespace window {
namespace {

constexpr std::string_view kAppTitle = "TolvaneLoaderPC";
constexpr std::string_view kWindowTitle = " - Tolvane DK4xx PC Loader";
constexpr const wchar_t* kSettingsKey = L"Software\\Local AppWizard-Generated Applications\\TolvaneLoaderPC";

std::string AppBox(std::string_view text)
{
    return std::string(kAppTitle) + " | application: " + std::string(text);
}

std::string ViewBox(std::string_view text)
{
    return std::string(kAppTitle) + " | view: " + std::string(text);
}

// boards.jsonl in the user's own data folder, where the window keeps its board log.
std::filesystem::path BoardLogPath()
{
    wchar_t* found = nullptr;
    std::filesystem::path path;
    if (SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &found)))
        path = std::filesystem::path(found) / L"Local AppWizard-Generated Applications" / L"TolvaneLoaderPC"
            / L"boards.jsonl";
    ::CoTaskMemFree(found);
    return path;
}

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// The box of an initial update that cannot open COM1: the port on a second line, with the reason
// Windows (or Wine) gives.
::testing::AssertionResult IsNoCom1Box(const std::string& box)
{
    const std::string start = AppBox(texts::kCannotOpenCom) + "\nCOM1: ";
    if (box.rfind(start, 0) == 0 && box.size() > start.size())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "\"" << box << "\" is not \"" << start << "...\"";
}

// What kind of control a window is, by its class and style.
std::string KindOf(HWND control)
{
    const std::string name = ClassOf(control);
    const auto style = static_cast<DWORD>(::GetWindowLongPtrW(control, GWL_STYLE));
    if (::lstrcmpiA(name.c_str(), "Button") == 0)
        return (style & BS_TYPEMASK) == BS_GROUPBOX ? "group box" : "push button";
    if (::lstrcmpiA(name.c_str(), "ComboBox") == 0)
        return (style & 3) == CBS_DROPDOWN ? "drop-down combo box" : "combo box";
    return name;
}

std::string KindOf(const TemplateControl& control)
{
    if (control.className == "Button")
        return (control.style & BS_TYPEMASK) == BS_GROUPBOX ? "group box" : "push button";
    if (control.className == "ComboBox")
        return "drop-down combo box";
    return std::string(control.className);
}

std::string PortEntry(HWND ports, int index)
{
    std::wstring entry(static_cast<std::size_t>(Send(ports, CB_GETLBTEXTLEN, index)) + 1, L'\0');
    Send(ports, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(entry.data()));
    return Narrow(entry.c_str());
}

RECT RectIn(HWND parent, HWND control)
{
    RECT rect {};
    ::GetWindowRect(control, &rect);
    ::MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

class LoaderWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::random_device random;
        folder = std::filesystem::temp_directory_path() / ("dk4xx-window-" + std::to_string(random() % 1000000000u));
        ASSERT_TRUE(std::filesystem::create_directory(folder));
        ::RegDeleteTreeW(HKEY_CURRENT_USER, kSettingsKey);
        std::error_code ignored;
        std::filesystem::remove(BoardLogPath(), ignored);
    }
    void TearDown() override
    {
        loader.End();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    // The loader without a start port of its own: COM1 is not there, and the initial update says so.
    void StartWithoutCom1(const std::vector<std::string>& arguments = {})
    {
        ASSERT_TRUE(loader.Start(arguments));
        EXPECT_TRUE(IsNoCom1Box(loader.AnswerBox()));
        ASSERT_TRUE(WaitForIdle());
    }

    // --simulate: the window opens the simulated board's line at start, and is then idle.
    void StartSimulated()
    {
        ASSERT_TRUE(loader.Start({ "--simulate" }));
        ASSERT_TRUE(WaitForField(IDC_PORT, "sim1"));
        ASSERT_TRUE(WaitForIdle());
    }

    // No action running: the buttons work again.
    bool WaitForIdle()
    {
        const bool idle = WaitUntil([this] { return ::IsWindowEnabled(loader.Control(IDC_CONNECT_TARGET)) != FALSE; });
        if (!idle)
            ADD_FAILURE() << "the form stayed busy; open: " << loader.OpenDialogs();
        return idle;
    }

    bool WaitForField(int id, const std::string& text)
    {
        const bool shown = WaitUntil([&] { return loader.Field(id) == text; });
        if (!shown)
            ADD_FAILURE() << "field " << id << " shows \"" << loader.Field(id) << "\", not \"" << text
                          << "\"; open: " << loader.OpenDialogs();
        return shown;
    }

    std::string WriteHexFile(std::size_t records, const std::string& name = "firmware.hex")
    {
        const std::filesystem::path path = folder / name;
        std::ofstream(path, std::ios::binary) << HexFileText(TestImage(records));
        return path.string();
    }

    // Browse: the dialog asks for a HEX file; the form shows the path chosen.
    void Browse(const std::string& path)
    {
        Click(loader.Control(IDC_BROWSE));
        HWND dialog = loader.WaitForDialog(std::string(formtexts::kHexFileTitle));
        ASSERT_NE(dialog, nullptr);
        LoaderProcess::ChooseFile(dialog, path);
        ASSERT_TRUE(WaitForIdle());
        ASSERT_TRUE(WaitForField(IDC_HEX_FILE, path));
    }

    int WorkingFiles() const
    {
        int count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            count += name.rfind("writehex_", 0) == 0 || name.rfind("readhex_", 0) == 0 ? 1 : 0;
        }
        return count;
    }

    std::string RecentFile(int number) const
    {
        wchar_t value[MAX_PATH] {};
        DWORD bytes = sizeof value;
        const std::wstring key = std::wstring(kSettingsKey) + L"\\Recent File List";
        const std::wstring name = L"File" + std::to_wstring(number);
        if (::RegGetValueW(HKEY_CURRENT_USER, key.c_str(), name.c_str(), RRF_RT_REG_SZ, nullptr, value, &bytes)
            != ERROR_SUCCESS)
            return "<none>";
        return Narrow(value);
    }

    // The bench below the form: the frame's child dialog with Load and Verify.
    HWND Bench() const
    {
        for (HWND dialog = ::FindWindowExW(loader.Frame(), nullptr, L"#32770", nullptr); dialog != nullptr;
             dialog = ::FindWindowExW(loader.Frame(), dialog, L"#32770", nullptr)) {
            if (::GetDlgItem(dialog, IDC_LOAD_AND_VERIFY) != nullptr)
                return dialog;
        }
        return nullptr;
    }
    HWND BenchControl(int id) const { return ::GetDlgItem(Bench(), id); }
    std::string BenchField(int id) const { return Text(BenchControl(id)); }
    bool Checked(int id) const { return Send(BenchControl(id), BM_GETCHECK) == BST_CHECKED; }

    bool WaitForBenchField(int id, const std::function<bool(const std::string&)>& done, const char* what)
    {
        const bool shown = WaitUntil([&] { return done(BenchField(id)); });
        if (!shown)
            ADD_FAILURE() << "bench field " << id << " shows \"" << BenchField(id) << "\", not " << what
                          << "; open: " << loader.OpenDialogs();
        return shown;
    }

    // The lines of the window's board log, in the user's own data folder.
    std::vector<std::string> BoardLogLines() const
    {
        std::vector<std::string> lines;
        std::ifstream log(BoardLogPath());
        for (std::string line; std::getline(log, line);)
            lines.push_back(line);
        return lines;
    }

    // The colour on the screen a few pixels inside the control's top left corner.
    static COLORREF ColourIn(HWND control)
    {
        RECT rect {};
        ::GetWindowRect(control, &rect);
        HDC screen = ::GetDC(nullptr);
        const COLORREF colour = ::GetPixel(screen, rect.left + 3, rect.top + 3);
        ::ReleaseDC(nullptr, screen);
        return colour;
    }

    std::filesystem::path folder;
    LoaderProcess loader;
};

// The form is template 101: its controls by identifier, class and caption, in template order and
// in their places; the port list; the fields after the initial update; the tab order; the bench
// below the form and whole.
TEST_F(LoaderWindowTest, FormIsBuiltFromItsTemplate)
{
    ASSERT_NO_FATAL_FAILURE(StartWithoutCom1());
    EXPECT_EQ(Text(loader.Frame()), "Quorvane Technology" + std::string(kWindowTitle));
    EXPECT_NE(::GetMenu(loader.Frame()), nullptr);

    HWND form = loader.Form();
    ASSERT_NE(form, nullptr);
    RECT client {};
    ::GetClientRect(form, &client);
    const double across = client.right / static_cast<double>(kFormUnits.cx);
    const double down = client.bottom / static_cast<double>(kFormUnits.cy);
    std::vector<HWND> children;
    for (HWND child = ::GetWindow(form, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT))
        children.push_back(child);
    ASSERT_EQ(children.size(), kFormControls.size() + 2) << "the template's controls, then the line and Cancel";
    for (std::size_t n = 0; n < kFormControls.size(); ++n) {
        const TemplateControl& expected = kFormControls[n];
        HWND control = children[n];
        SCOPED_TRACE("control " + std::to_string(n + 1) + ", " + std::string(expected.className) + " \""
            + std::string(expected.caption) + "\"");
        EXPECT_EQ(static_cast<std::int16_t>(::GetDlgCtrlID(control)), expected.id);
        EXPECT_EQ(KindOf(control), KindOf(expected));
        const auto style = static_cast<DWORD>(::GetWindowLongPtrW(control, GWL_STYLE));
        EXPECT_EQ(style & (WS_VISIBLE | WS_TABSTOP | WS_GROUP), expected.style & (WS_VISIBLE | WS_TABSTOP | WS_GROUP));
        if (expected.id != IDC_PROGRESS && expected.className != "Edit" && expected.className != "ComboBox") {
            EXPECT_EQ(Text(control), expected.caption);
        }
        // Within a pixel or two of the template's dialog units; a label may be wider than its
        // template where the font in use needs more room for its text.
        const RECT rect = RectIn(form, control);
        const auto within2 = [](long pixels, double units) { return std::abs(pixels - units) <= 2.0; };
        EXPECT_TRUE(within2(rect.left, expected.units.left * across)) << rect.left;
        EXPECT_TRUE(within2(rect.top, expected.units.top * down)) << rect.top;
        if (expected.className == "Static") {
            EXPECT_GE(rect.right, expected.units.right * across - 2.0);
        } else if (expected.className != "ComboBox") {
            EXPECT_TRUE(within2(rect.right, expected.units.right * across)) << rect.right;
            EXPECT_TRUE(within2(rect.bottom, expected.units.bottom * down)) << rect.bottom;
        }
    }
    EXPECT_EQ(::GetDlgCtrlID(children[kFormControls.size()]), IDC_WAITING);
    EXPECT_EQ(::GetDlgCtrlID(children[kFormControls.size() + 1]), IDCANCEL);
    EXPECT_EQ(Text(children[kFormControls.size() + 1]), formtexts::kCancel);
    EXPECT_FALSE(::IsWindowVisible(loader.Control(IDCANCEL))) << "Cancel only while an action runs";

    // The port list: the ports present on this machine first, then the template's COM1 to COM30
    // in numeric order.
    HWND ports = loader.Control(IDC_PORT);
    const auto count = static_cast<int>(Send(ports, CB_GETCOUNT));
    ASSERT_GE(count, 30);
    for (int n = 0; n < 30; ++n)
        EXPECT_EQ(PortEntry(ports, count - 30 + n), "COM" + std::to_string(n + 1));

    const std::vector<std::pair<int, std::string>> fields { { IDC_CONNECTION, std::string(texts::kNotConnected) },
        { IDC_RECORDS, "0" }, { IDC_PERCENT, "%" }, { IDC_HEX_FILE, std::string(texts::kNotOpened) },
        { IDC_STATUS, "" }, { IDC_PORT, "COM1" }, { IDC_ACTIVITY, "" }, { IDC_WAITING, "" } };
    for (const auto& [id, text] : fields)
        EXPECT_EQ(loader.Field(id), text) << "field " << id;

    // Tab goes through the buttons, the fields and the port box in template order.
    std::vector<int> order;
    HWND first = loader.Control(IDC_CONNECT_TARGET);
    HWND item = first;
    do {
        order.push_back(::GetDlgCtrlID(item));
        item = ::GetNextDlgTabItem(form, item, FALSE);
    } while (item != nullptr && item != first && order.size() < 40);
    const std::vector<int> expectedOrder { IDC_CONNECT_TARGET, IDC_CONNECTION, IDC_RECORDS, IDC_START_LOADING,
        IDC_PERCENT, IDC_BROWSE, IDC_HEX_FILE, IDC_VERIFY, IDC_STATUS, IDC_PORT, IDC_RESET_COM, IDC_ACTIVITY };
    EXPECT_EQ(order, expectedOrder);

    // The bench below the form, all of it within the main window's client area.
    HWND bench = Bench();
    ASSERT_NE(bench, nullptr);
    RECT frameClient {};
    ::GetClientRect(loader.Frame(), &frameClient);
    EXPECT_GE(RectIn(loader.Frame(), bench).top, RectIn(loader.Frame(), form).bottom);
    int shown = 0;
    for (HWND child = ::GetWindow(bench, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT)) {
        if (!::IsWindowVisible(child))
            continue;
        ++shown;
        const RECT rect = RectIn(loader.Frame(), child);
        EXPECT_TRUE(rect.left >= 0 && rect.right <= frameClient.right && rect.bottom <= frameClient.bottom)
            << "bench control " << ::GetDlgCtrlID(child) << " is cut off";
    }
    EXPECT_EQ(shown, 12) << "every control of the bench, the log pane with them";
}

// Each button with its precondition unmet answers with its box, captioned with the application's
// title and owned by the main window.
TEST_F(LoaderWindowTest, PreconditionsAnswerWithTheirBoxes)
{
    ASSERT_NO_FATAL_FAILURE(StartWithoutCom1());
    struct Case {
        int button;
        const char* portText; // typed into the port box first, unless null
        std::string box;
        const char* portAfter; // the port box afterwards, unless null
    };
    const Case cases[] {
        { IDC_CONNECT_TARGET, nullptr, std::string(texts::kPortNotSetUp), nullptr },
        { IDC_START_LOADING, nullptr, std::string(texts::kNotConnectedYet), nullptr },
        { IDC_VERIFY, nullptr, std::string(texts::kHexNotOpened), nullptr },
        { IDC_RESET_COM, "COMx", std::string(texts::kCannotOpenComPort) + "\nCOMx: names no port", " " },
        { IDC_RESET_COM, nullptr, std::string(texts::kSelectPort), " " },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.box);
        if (test.portText != nullptr)
            SetText(loader.Control(IDC_PORT), test.portText);
        Click(loader.Control(test.button));
        const std::optional<Box> box = loader.WaitForBox();
        ASSERT_TRUE(box);
        EXPECT_EQ(box->caption, kAppTitle);
        EXPECT_EQ(box->text, test.box);
        EXPECT_TRUE(box->icon) << "the application's box warns";
        EXPECT_EQ(box->owner, loader.Frame());
        LoaderProcess::Dismiss(*box);
        ASSERT_TRUE(WaitForIdle());
        if (test.portAfter != nullptr) {
            EXPECT_EQ(loader.Field(IDC_PORT), test.portAfter);
        }
    }
    EXPECT_EQ(loader.Field(IDC_CONNECTION), texts::kNotConnected);

    // A close while a box is open waits for the box to be answered; then the program ends.
    Click(loader.Control(IDC_VERIFY));
    const std::optional<Box> open = loader.WaitForBox();
    ASSERT_TRUE(open);
    Send(loader.Frame(), WM_CLOSE);
    EXPECT_TRUE(::IsWindowVisible(open->window));
    EXPECT_FALSE(loader.WaitForExit(std::chrono::milliseconds(0)));
    LoaderProcess::Dismiss(*open);
    EXPECT_EQ(loader.WaitForExit(), std::optional<DWORD>(0));
}

// The About box from the Help menu's command; Open titles the window with the file's name and
// adds it to the recent-file list; New titles it "Quorvane Technology" again; a file named on the
// command line is opened as the document.
TEST_F(LoaderWindowTest, AboutOpenNewAndADocumentOnTheCommandLine)
{
    ASSERT_NO_FATAL_FAILURE(StartWithoutCom1());
    ::PostMessageW(loader.Frame(), WM_COMMAND, ID_APP_ABOUT, 0);
    HWND about = loader.WaitForDialog("About Tolvane  DK4xx  PC  Loader");
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(ReadBox(about).text, "Tolvane DK4xxPCLoader Version 1.0");
    Click(::GetDlgItem(about, IDOK));
    ASSERT_TRUE(WaitUntil([about] { return !::IsWindow(about); }));

    const std::filesystem::path notes = folder / "notes.txt";
    std::ofstream(notes) << "the document holds nothing the loader reads\n";
    ::PostMessageW(loader.Frame(), WM_COMMAND, ID_FILE_OPEN, 0);
    HWND open = loader.WaitForDialog("Open");
    ASSERT_NE(open, nullptr);
    LoaderProcess::ChooseFile(open, notes.string());
    EXPECT_TRUE(IsNoCom1Box(loader.AnswerBox())) << "the initial update runs again";
    EXPECT_EQ(Text(loader.Frame()), "notes.txt" + std::string(kWindowTitle));
    EXPECT_EQ(RecentFile(1), notes.string());

    ::PostMessageW(loader.Frame(), WM_COMMAND, ID_FILE_NEW, 0);
    EXPECT_TRUE(IsNoCom1Box(loader.AnswerBox()));
    EXPECT_EQ(Text(loader.Frame()), "Quorvane Technology" + std::string(kWindowTitle));
    ::PostMessageW(loader.Frame(), WM_CLOSE, 0, 0);
    EXPECT_EQ(loader.WaitForExit(), std::optional<DWORD>(0));
    loader.End();

    ASSERT_NO_FATAL_FAILURE(StartWithoutCom1({ notes.string() }));
    EXPECT_EQ(Text(loader.Frame()), "notes.txt" + std::string(kWindowTitle));
    EXPECT_EQ(RecentFile(1), notes.string());
    EXPECT_EQ(RecentFile(2), "<none>") << "the same file once";
}

// What the program is started with, when it is not what it takes, is answered in a box before any
// window, and the program ends with its status.
TEST_F(LoaderWindowTest, CommandLineAnsweredInABox)
{
    struct Case {
        std::vector<std::string> arguments;
        std::string text; // how the box's text begins
        DWORD status;
    };
    const Case cases[] {
        { { "--version" }, "TolvaneLoaderPC " + std::string(kProgramVersion), 0 },
        { { "--port", "COM3" }, "dk4xx-loader: unknown option --port", 2 },
        { { (folder / "missing.hex").string() }, "Cannot open the document " + (folder / "missing.hex").string(), 1 },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.text);
        LoaderProcess program;
        ASSERT_TRUE(program.Launch(test.arguments));
        const std::optional<Box> box = program.WaitForBox();
        ASSERT_TRUE(box);
        EXPECT_EQ(box->caption, kAppTitle);
        EXPECT_EQ(box->text.substr(0, test.text.size()), test.text);
        LoaderProcess::Dismiss(*box);
        EXPECT_EQ(program.WaitForExit(), std::optional<DWORD>(test.status));
        EXPECT_EQ(program.Frame(), nullptr);
    }
}

// --simulate: the simulated target's line is open at start. While Connect Target waits, the
// buttons are off and Cancel stops the wait without a box; the next Connect Target meets the
// target as it powers up, and a whole round loads and verifies it.
TEST_F(LoaderWindowTest, SimulatedTargetCancelThenAWholeRound)
{
    ASSERT_NO_FATAL_FAILURE(StartSimulated());
    ASSERT_NO_FATAL_FAILURE(Browse(WriteHexFile(12)));

    Click(loader.Control(IDC_CONNECT_TARGET));
    EXPECT_EQ(loader.Field(IDC_WAITING), formtexts::kPowerUpNow);
    EXPECT_TRUE(::IsWindowVisible(loader.Control(IDCANCEL)));
    for (const int button : { IDC_CONNECT_TARGET, IDC_START_LOADING, IDC_BROWSE, IDC_VERIFY, IDC_RESET_COM })
        EXPECT_FALSE(::IsWindowEnabled(loader.Control(button))) << "button " << button;
    Click(loader.Control(IDCANCEL));
    ASSERT_TRUE(WaitForIdle());
    EXPECT_FALSE(::IsWindowVisible(loader.Control(IDCANCEL)));
    EXPECT_EQ(loader.Field(IDC_WAITING), "");
    EXPECT_EQ(loader.Field(IDC_CONNECTION), texts::kNotConnected);
    EXPECT_EQ(loader.OpenDialogs(), "none") << "a cancelled connect says nothing";

    Click(loader.Control(IDC_CONNECT_TARGET));
    EXPECT_EQ(loader.AnswerBox(), ViewBox(texts::kTargetConnected));
    EXPECT_EQ(loader.Field(IDC_CONNECTION), texts::kConnected);
    Click(loader.Control(IDC_START_LOADING));
    EXPECT_EQ(loader.AnswerBox(), ViewBox(texts::kLoadingCompleted));
    EXPECT_EQ(loader.Field(IDC_RECORDS), "12");
    EXPECT_EQ(loader.Field(IDC_PERCENT), "100%");
    Click(loader.Control(IDC_VERIFY));
    EXPECT_TRUE(WaitForField(IDC_STATUS, std::string(texts::kAllRight)));
    EXPECT_TRUE(WaitForIdle());
    EXPECT_EQ(WorkingFiles(), 0);
}

// Closing the window during a load asks first, in a Yes/No box of the main window's: No keeps the
// window and the load; Yes stops it, closes the port, deletes the working files and ends the
// program.
TEST_F(LoaderWindowTest, ClosingDuringALoadAsksThenStopsAndLeavesNoWorkingFile)
{
    ASSERT_NO_FATAL_FAILURE(StartSimulated());
    ASSERT_NO_FATAL_FAILURE(Browse(WriteHexFile(1000)));
    Click(loader.Control(IDC_CONNECT_TARGET));
    EXPECT_EQ(loader.AnswerBox(), ViewBox(texts::kTargetConnected));

    Click(loader.Control(IDC_START_LOADING));
    ASSERT_TRUE(WaitForField(IDC_ACTIVITY, std::string(texts::kLoading)));
    EXPECT_EQ(WorkingFiles(), 2);
    for (const int answer : { IDNO, IDYES }) {
        SCOPED_TRACE(answer == IDYES ? "Yes" : "No");
        ::PostMessageW(loader.Frame(), WM_CLOSE, 0, 0);
        const std::optional<Box> question = loader.WaitForBox();
        ASSERT_TRUE(question);
        EXPECT_EQ(question->text, formtexts::kCloseDuringLoad);
        EXPECT_EQ(question->caption, kAppTitle);
        EXPECT_EQ(question->owner, loader.Frame());
        ASSERT_NE(::GetDlgItem(question->window, IDNO), nullptr) << "a Yes/No box";
        Click(::GetDlgItem(question->window, answer));
        if (answer == IDNO) {
            ASSERT_TRUE(WaitUntil([&] { return !::IsWindow(question->window); }));
            EXPECT_FALSE(loader.WaitForExit(std::chrono::milliseconds(200)));
            EXPECT_FALSE(::IsWindowEnabled(loader.Control(IDC_CONNECT_TARGET))) << "the load goes on";
        }
    }
    EXPECT_EQ(loader.WaitForExit(), std::optional<DWORD>(0)) << "open: " << loader.OpenDialogs();
    EXPECT_EQ(WorkingFiles(), 0);
}

// The bench's controls below the form, with the form's own texts and the settings' defaults.
// Load and Verify on the simulated target runs the whole board without a box and ends in the
// large verdict "Passed" on green, counts it, writes one line to the board log and shows it in the
// log pane.
TEST_F(LoaderWindowTest, LoadAndVerifyPassesABoardCountsItAndLogsIt)
{
    ASSERT_NO_FATAL_FAILURE(StartSimulated());
    ASSERT_NE(Bench(), nullptr);
    const std::vector<std::pair<int, std::string_view>> texts { { IDC_LOAD_AND_VERIFY, formtexts::kLoadAndVerify },
        { IDC_NEXT_BOARD, formtexts::kNextBoard }, { IDC_REPLY_TIMEOUT_LABEL, formtexts::kReplyTimeLimit },
        { IDC_REPLY_TIMEOUT, "10" }, { IDC_RESET_COUNTS, formtexts::kResetCounts },
        { IDC_SHOW_LOG, formtexts::kShowLog }, { IDC_OPEN_LOG_FOLDER, formtexts::kOpenLogFolder }, { IDC_VERDICT, "" },
        { IDC_BOARD_COUNTS, "Passed: 0   Failed: 0" }, { IDC_LOG_PANE, "" } };
    for (const auto& [id, text] : texts)
        EXPECT_EQ(BenchField(id), text) << "bench control " << id;
    EXPECT_FALSE(Checked(IDC_NEXT_BOARD));
    EXPECT_TRUE(Checked(IDC_SHOW_LOG));
    EXPECT_TRUE(::IsWindowVisible(BenchControl(IDC_LOG_PANE)));
    const std::string hex = WriteHexFile(12);
    ASSERT_NO_FATAL_FAILURE(Browse(hex));

    Click(BenchControl(IDC_LOAD_AND_VERIFY));
    EXPECT_TRUE(::IsWindowVisible(loader.Control(IDCANCEL)));
    EXPECT_FALSE(::IsWindowEnabled(BenchControl(IDC_LOAD_AND_VERIFY)));
    EXPECT_EQ(BenchField(IDC_BENCH_WAITING), formtexts::kPowerUpNow);
    ASSERT_TRUE(WaitForBenchField(
        IDC_VERDICT, [](const std::string& text) { return text == formtexts::kPassed; }, "Passed"));
    ASSERT_TRUE(WaitForIdle());
    EXPECT_EQ(loader.OpenDialogs(), "none") << "a passed board shows no box";
    EXPECT_EQ(BenchField(IDC_BOARD_COUNTS), "Passed: 1   Failed: 0");
    EXPECT_EQ(ColourIn(BenchControl(IDC_VERDICT)), RGB(0x1e, 0x8e, 0x3e)) << "green";
    EXPECT_EQ(loader.Field(IDC_RECORDS), "12");
    EXPECT_EQ(WorkingFiles(), 0);

    std::vector<std::string> lines = BoardLogLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(Contains(lines[0], "\"outcome\":\"passed\"")) << lines[0];
    EXPECT_TRUE(Contains(lines[0], "\"port\":\"sim1\"")) << lines[0];
    EXPECT_TRUE(Contains(lines[0], "\"hexFile\":\"firmware.hex\"")) << lines[0];
    EXPECT_TRUE(Contains(lines[0], "\"records\":12,")) << lines[0];
    // The pane shows each board in short: time, port, outcome, file.
    EXPECT_TRUE(Contains(BenchField(IDC_LOG_PANE), "  sim1  passed  firmware.hex")) << BenchField(IDC_LOG_PANE);
}

// The bench's keys: F5 wherever the focus is runs a board; Enter on Reset clears the counts; Esc
// stops a Load and Verify that waits.
TEST_F(LoaderWindowTest, BenchKeysRunResetAndStop)
{
    ASSERT_NO_FATAL_FAILURE(StartSimulated());
    ASSERT_NE(Bench(), nullptr);
    ASSERT_NO_FATAL_FAILURE(Browse(WriteHexFile(4)));

    ::PostMessageW(BenchControl(IDC_RESET_COUNTS), WM_KEYDOWN, VK_F5, 0);
    ASSERT_TRUE(WaitForBenchField(
        IDC_BOARD_COUNTS, [](const std::string& text) { return text == "Passed: 1   Failed: 0"; }, "one passed"));
    ASSERT_TRUE(WaitForIdle());
    EXPECT_EQ(BoardLogLines().size(), 1u);
    EXPECT_EQ(Send(BenchControl(IDC_LOG_PANE), EM_GETLINECOUNT), 1);

    // Enter presses the focused button, here Reset.
    ::PostMessageW(BenchControl(IDC_RESET_COUNTS), WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_TRUE(WaitForBenchField(
        IDC_BOARD_COUNTS, [](const std::string& text) { return text == "Passed: 0   Failed: 0"; }, "none counted"));

    // Esc stops a Load and Verify that waits for the power-up; no board, no line.
    Click(BenchControl(IDC_LOAD_AND_VERIFY));
    EXPECT_EQ(BenchField(IDC_BENCH_WAITING), formtexts::kPowerUpNow);
    ::PostMessageW(BenchControl(IDC_LOAD_AND_VERIFY), WM_KEYDOWN, VK_ESCAPE, 0);
    ASSERT_TRUE(WaitForIdle());
    EXPECT_EQ(BenchField(IDC_BOARD_COUNTS), "Passed: 0   Failed: 0");
    EXPECT_EQ(BoardLogLines().size(), 1u);
    EXPECT_EQ(loader.OpenDialogs(), "none");
}

// A board whose read-back differs from the file fails: the verdict on red with the number of
// differing characters, a failure counted and logged as "differences". The port typed in the box
// is the one Load and Verify uses.
TEST_F(LoaderWindowTest, FailingBoardEndsRedWithItsReason)
{
    const char* port = std::getenv("DK4XX_WINDOW_FAULTY_COM");
    if (port == nullptr || *port == '\0')
        GTEST_SKIP() << "DK4XX_WINDOW_FAULTY_COM names no COM port with a faulty simulated target";
    ASSERT_NO_FATAL_FAILURE(StartWithoutCom1());
    ASSERT_NO_FATAL_FAILURE(Browse(WriteHexFile(20)));
    SetText(loader.Control(IDC_PORT), port);

    Click(BenchControl(IDC_LOAD_AND_VERIFY));
    ASSERT_TRUE(WaitForBenchField(
        IDC_VERDICT, [](const std::string& text) { return !text.empty(); }, "a verdict"));
    ASSERT_TRUE(WaitForIdle());
    const std::string verdict = BenchField(IDC_VERDICT);
    EXPECT_EQ(verdict.rfind(formtexts::kFailed, 0), 0u) << verdict;
    EXPECT_TRUE(verdict.size() > formtexts::kFailed.size() + texts::kErrorsSuffix.size()
        && verdict.compare(verdict.size() - texts::kErrorsSuffix.size(), std::string::npos, texts::kErrorsSuffix) == 0)
        << verdict;
    EXPECT_EQ(ColourIn(BenchControl(IDC_VERDICT)), RGB(0xc5, 0x22, 0x1f)) << "red";
    EXPECT_EQ(BenchField(IDC_BOARD_COUNTS), "Passed: 0   Failed: 1");
    EXPECT_EQ(loader.Field(IDC_PORT), port);
    const std::vector<std::string> lines = BoardLogLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(Contains(lines[0], "\"outcome\":\"differences\"")) << lines[0];
    EXPECT_TRUE(Contains(lines[0], "\"port\":\"" + std::string(port) + "\"")) << lines[0];
    EXPECT_FALSE(Contains(lines[0], "\"differences\":0,")) << lines[0];

    Click(BenchControl(IDC_RESET_COUNTS));
    EXPECT_EQ(BenchField(IDC_BOARD_COUNTS), "Passed: 0   Failed: 0");
}

// The port, the HEX file, the reply time limit, the next-board switch and the log pane's state come
// back after a restart, from the user's registry.
TEST_F(LoaderWindowTest, SettingsSurviveARestart)
{
    const char* port = std::getenv("DK4XX_WINDOW_COM");
    if (port == nullptr || *port == '\0')
        GTEST_SKIP() << "DK4XX_WINDOW_COM names no COM port with a simulated target (scripts/test-windows sets it)";
    ASSERT_NO_FATAL_FAILURE(StartWithoutCom1());
    SetText(loader.Control(IDC_PORT), port);
    Click(loader.Control(IDC_RESET_COM));
    ASSERT_TRUE(WaitForIdle());
    const std::string hex = WriteHexFile(8);
    ASSERT_NO_FATAL_FAILURE(Browse(hex));
    SetText(BenchControl(IDC_REPLY_TIMEOUT), "25");
    Click(BenchControl(IDC_NEXT_BOARD));
    Click(BenchControl(IDC_SHOW_LOG));
    EXPECT_FALSE(::IsWindowVisible(BenchControl(IDC_LOG_PANE)));
    ::PostMessageW(loader.Frame(), WM_CLOSE, 0, 0);
    ASSERT_EQ(loader.WaitForExit(), std::optional<DWORD>(0));
    loader.End();

    ASSERT_TRUE(loader.Start());
    ASSERT_TRUE(WaitForIdle());
    EXPECT_EQ(loader.OpenDialogs(), "none") << "the remembered port opens";
    EXPECT_EQ(loader.Field(IDC_PORT), port);
    EXPECT_TRUE(WaitForField(IDC_HEX_FILE, hex));
    EXPECT_EQ(BenchField(IDC_REPLY_TIMEOUT), "25");
    EXPECT_TRUE(Checked(IDC_NEXT_BOARD));
    EXPECT_FALSE(Checked(IDC_SHOW_LOG));
    EXPECT_FALSE(::IsWindowVisible(BenchControl(IDC_LOG_PANE)));
}

// The user's whole job against a target on a COM port: the port typed and set, the HEX file
// chosen in the file dialog, Connect Target, Start Loading, Verify, and no working file left.
TEST_F(LoaderWindowTest, LoadsAndVerifiesATargetOnAComPort)
{
    const char* port = std::getenv("DK4XX_WINDOW_COM");
    if (port == nullptr || *port == '\0')
        GTEST_SKIP() << "DK4XX_WINDOW_COM names no COM port with a simulated target (scripts/test-windows sets it)";
    ASSERT_NO_FATAL_FAILURE(StartWithoutCom1());

    SetText(loader.Control(IDC_PORT), port);
    Click(loader.Control(IDC_RESET_COM));
    ASSERT_TRUE(WaitForIdle());
    EXPECT_EQ(loader.Field(IDC_PORT), port);
    const std::string hex = WriteHexFile(40);
    ASSERT_NO_FATAL_FAILURE(Browse(hex));

    Click(loader.Control(IDC_CONNECT_TARGET));
    const std::optional<Box> connected = loader.WaitForBox();
    ASSERT_TRUE(connected);
    EXPECT_EQ(connected->text, texts::kTargetConnected);
    EXPECT_EQ(connected->caption, kAppTitle);
    EXPECT_FALSE(connected->icon) << "the form's own box has no icon";
    LoaderProcess::Dismiss(*connected);
    EXPECT_EQ(loader.Field(IDC_CONNECTION), texts::kConnected);

    Click(loader.Control(IDC_START_LOADING));
    EXPECT_EQ(loader.AnswerBox(), ViewBox(texts::kLoadingCompleted));
    EXPECT_EQ(loader.Field(IDC_RECORDS), "40");
    EXPECT_EQ(loader.Field(IDC_PERCENT), "100%");
    EXPECT_EQ(loader.Field(IDC_ACTIVITY), texts::kLoading);

    Click(loader.Control(IDC_VERIFY));
    ASSERT_TRUE(WaitForField(IDC_STATUS, "All right"));
    ASSERT_TRUE(WaitForIdle());
    EXPECT_EQ(loader.Field(IDC_ACTIVITY), texts::kVerifying);
    EXPECT_EQ(loader.OpenDialogs(), "none");
    EXPECT_EQ(WorkingFiles(), 0) << "in the HEX file's folder";
}

} // namespace
} // namespace window
