// How much processor the window, dk4xx-loader.exe, takes while it waits for the user: its user and
// system time over 10 s, just started with --simulate, again after a whole round (Connect
// Target, Start Loading, Verify) on the simulated target, and again after a board run with Load and
// Verify, its verdict and counts shown. Under Wine on Xvfb (scripts/bench-windows
// --window); it prints the figures and checks nothing but that the round went through.
#include "LoaderWindow.h"

#include "engine/Texts.h"
#include "form/FormTexts.h"
#include "resource.h"
#include "support/HexWriter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace window {
namespace {

constexpr DWORD kIdleMs = 10000;

double ProcessorSeconds(HANDLE process)
{
    FILETIME created {}, ended {}, system {}, user {};
    if (!::GetProcessTimes(process, &created, &ended, &system, &user))
        return -1.0;
    const auto seconds = [](const FILETIME& time) {
        return ((static_cast<ULONGLONG>(time.dwHighDateTime) << 32) | time.dwLowDateTime) / 1e7;
    };
    return seconds(system) + seconds(user);
}

void ReportIdle(const char* state, const LoaderProcess& loader)
{
    const double before = ProcessorSeconds(loader.Handle());
    ::Sleep(kIdleMs);
    const double used = ProcessorSeconds(loader.Handle()) - before;
    std::printf("window idle, %s: %.3f s of processor time in %.0f s (%.3f %%)\n", state, used, kIdleMs / 1000.0,
        100.0 * used / (kIdleMs / 1000.0));
}

// The bench below the form: the frame's child dialog with Load and Verify.
HWND Bench(const LoaderProcess& loader)
{
    for (HWND dialog = ::FindWindowExW(loader.Frame(), nullptr, L"#32770", nullptr); dialog != nullptr;
         dialog = ::FindWindowExW(loader.Frame(), dialog, L"#32770", nullptr)) {
        if (::GetDlgItem(dialog, IDC_LOAD_AND_VERIFY) != nullptr)
            return dialog;
    }
    return nullptr;
}

bool Idle(const LoaderProcess& loader)
{
    return WaitUntil([&loader] { return ::IsWindowEnabled(loader.Control(IDC_CONNECT_TARGET)) != FALSE; });
}

TEST(WindowIdle, JustStartedAndAfterAWholeRound)
{
    LoaderProcess loader;
    ASSERT_TRUE(loader.Start({ "--simulate" }));
    ASSERT_TRUE(WaitUntil([&loader] { return loader.Field(IDC_PORT) == "sim1"; }));
    ASSERT_TRUE(Idle(loader));
    ReportIdle("just started", loader);

    const std::filesystem::path hex = std::filesystem::temp_directory_path() / "dk4xx-window-idle.hex";
    std::ofstream(hex, std::ios::binary) << HexFileText(TestImage(100));
    Click(loader.Control(IDC_BROWSE));
    HWND dialog = loader.WaitForDialog(std::string(formtexts::kHexFileTitle));
    ASSERT_NE(dialog, nullptr);
    LoaderProcess::ChooseFile(dialog, hex.string());
    ASSERT_TRUE(Idle(loader));
    const double beforeRound = ProcessorSeconds(loader.Handle());
    const auto roundStarted = std::chrono::steady_clock::now();
    Click(loader.Control(IDC_CONNECT_TARGET));
    EXPECT_NE(loader.AnswerBox().find(texts::kTargetConnected), std::string::npos);
    Click(loader.Control(IDC_START_LOADING));
    EXPECT_NE(loader.AnswerBox().find(texts::kLoadingCompleted), std::string::npos);
    Click(loader.Control(IDC_VERIFY));
    ASSERT_TRUE(WaitUntil([&loader] { return loader.Field(IDC_STATUS) == texts::kAllRight; }));
    ASSERT_TRUE(Idle(loader));
    // For comparison: the round itself, the load and the read-back at the line's 38400 baud.
    const double roundSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - roundStarted).count();
    std::printf("window during a round of 100 records: %.3f s of processor time in %.1f s\n",
        ProcessorSeconds(loader.Handle()) - beforeRound, roundSeconds);
    ReportIdle("after a whole round", loader);

    HWND bench = Bench(loader);
    ASSERT_NE(bench, nullptr);
    Click(::GetDlgItem(bench, IDC_LOAD_AND_VERIFY));
    ASSERT_TRUE(WaitUntil([bench] { return Text(::GetDlgItem(bench, IDC_VERDICT)) == formtexts::kPassed; }));
    ASSERT_TRUE(Idle(loader));
    ReportIdle("after Load and Verify", loader);
    std::filesystem::remove(hex);
}

} // namespace
} // namespace window
