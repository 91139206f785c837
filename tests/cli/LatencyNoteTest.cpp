// What dk4xx-load says when a USB adapter's latency cannot be lowered for the load.
#include "cli/LatencyNote.h"
#include "support/PtyPair.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/fsuid.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <fstream>
#include <thread>

namespace {

namespace fs = std::filesystem;

TEST(LatencyNote, OnlyAnAdapterThatKeepsItsLatencyIsWorthANote)
{
    const std::string device = "/dev/ttyUSB3";
    const std::string notPermitted = LatencyAdvice(LatencyResult::NotPermitted, device);
    EXPECT_NE(notPermitted.find(device), std::string::npos) << notPermitted;
    EXPECT_NE(notPermitted.find("udev rule"), std::string::npos) << notPermitted;
    const std::string noSetting = LatencyAdvice(LatencyResult::NoSetting, device);
    EXPECT_NE(noSetting.find(device), std::string::npos) << noSetting;

    for (const LatencyResult quiet : { LatencyResult::Lowered, LatencyResult::NotAnAdapter, LatencyResult::NotOpen })
        EXPECT_EQ(LatencyAdvice(quiet, device), "");
}

// Two ports on adapters whose timer is root's (as on a bench without the udev rule), opened by an
// ordinary user: each port's note names its own adapter.
TEST(LatencyNote, EachPortThatKeepsItsLatencyNamesItsOwnAdapter)
{
    TempDir dir;
    PtyPair first, second;
    ASSERT_TRUE(first.Ok() && second.Ok());
    for (const PtyPair* pty : { &first, &second }) {
        struct stat info { };
        ASSERT_EQ(::stat(pty->SlavePath().c_str(), &info), 0);
        const fs::path deviceDir = dir.Path() + "/dev/char/" + std::to_string(major(info.st_rdev)) + ":"
            + std::to_string(minor(info.st_rdev)) + "/device";
        fs::create_directories(deviceDir);
        std::ofstream(deviceDir / "latency_timer") << "16\n";
        fs::permissions(deviceDir / "latency_timer", fs::perms(0644));
        ::chmod(pty->SlavePath().c_str(), 0666); // the user's group may open the port itself
    }
    fs::permissions(dir.Path(), fs::perms(0755));
    for (const auto& entry : fs::recursive_directory_iterator(dir.Path())) {
        if (entry.is_directory())
            fs::permissions(entry.path(), fs::perms(0755));
    }

    std::vector<std::string> said;
    std::thread([&] {
        if (::geteuid() == 0)
            ::setfsuid(65534); // this thread's file access only: root's rights go with it
        CComPort a, b;
        a.SetSysfsRoot(dir.Path());
        b.SetSysfsRoot(dir.Path());
        ASSERT_TRUE(a.Open(first.SlavePath()));
        ASSERT_TRUE(b.Open(second.SlavePath()));
        for (const CComPort* port : { &a, &b })
            said.push_back(LatencyAdvice(port->Latency(), port->DevicePath()));
    }).join();
    EXPECT_EQ(said,
        (std::vector<std::string> { LatencyAdvice(LatencyResult::NotPermitted, first.SlavePath()),
            LatencyAdvice(LatencyResult::NotPermitted, second.SlavePath()) }));
}

} // namespace
