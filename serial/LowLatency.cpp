#include "serial/LowLatency.h"

#include "serial/SysfsFile.h"

#include <linux/serial.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <charconv>
#include <filesystem>

namespace {

// The smallest latency timer FTDI chips take, in milliseconds.
constexpr int kMinimumLatencyMs = 1;
constexpr std::string_view kMinimumLatencyText = "1";

// The sysfs folder of the device behind a terminal, or empty when fd is no character device.
std::string DeviceDir(int fd, const std::string& sysfsRoot)
{
    struct stat info { };
    if (::fstat(fd, &info) != 0 || !S_ISCHR(info.st_mode))
        return {};
    return sysfsRoot + "/dev/char/" + std::to_string(major(info.st_rdev)) + ":" + std::to_string(minor(info.st_rdev))
        + "/device";
}

bool ParseMilliseconds(const std::string& text, int& value)
{
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && value >= 0;
}

// USB serial adapters (ftdi_sio, cp210x, pl2303, ch341, ...) sit on the usb-serial bus; a CDC ACM
// device or an on-board UART does not, and has no adapter latency to lower.
bool IsUsbSerialAdapter(const std::string& deviceDir)
{
    if (deviceDir.empty())
        return false;
    std::error_code error;
    const auto subsystem = std::filesystem::read_symlink(deviceDir + "/subsystem", error);
    return !error && subsystem.filename() == "usb-serial";
}

} // namespace

LatencyResult LowLatencyGuard::Lower(int fd, const std::string& sysfsRoot)
{
    Restore();
    m_fd = fd;
    const std::string deviceDir = DeviceDir(fd, sysfsRoot);
    const Step timer = deviceDir.empty() ? Step::Missing : LowerLatencyTimer(deviceDir + "/latency_timer");
    if (timer == Step::Done)
        return LatencyResult::Lowered;
    const Step flag = SetLowLatencyFlag();
    if (flag == Step::Done)
        return LatencyResult::Lowered;
    if (timer == Step::NotPermitted || flag == Step::NotPermitted)
        return LatencyResult::NotPermitted;
    return IsUsbSerialAdapter(deviceDir) ? LatencyResult::NoSetting : LatencyResult::NotAnAdapter;
}

void LowLatencyGuard::Restore()
{
    // In the reverse order of Lower. Nobody could act on a failure here (the adapter may have
    // been unplugged), and a replugged adapter starts at its default anyway.
    if (m_flagSet && m_fd >= 0) {
        serial_struct info {};
        if (::ioctl(m_fd, TIOCGSERIAL, &info) == 0) {
            info.flags &= ~ASYNC_LOW_LATENCY;
            ::ioctl(m_fd, TIOCSSERIAL, &info);
        }
    }
    if (!m_timerPath.empty())
        (void)WriteSysfsText(m_timerPath, m_savedTimer);
    m_flagSet = false;
    m_timerPath.clear();
    m_savedTimer.clear();
    m_fd = -1;
}

LowLatencyGuard::Step LowLatencyGuard::LowerLatencyTimer(const std::string& path)
{
    std::string old;
    const SysfsStatus read = ReadSysfsText(path, old);
    if (read == SysfsStatus::NotPermitted)
        return Step::NotPermitted;
    int oldMs = 0;
    if (read != SysfsStatus::Ok || !ParseMilliseconds(old, oldMs))
        return Step::Missing;
    // ftdi_sio also shows 1 here while the low-latency flag is set.
    if (oldMs <= kMinimumLatencyMs)
        return Step::Done;
    const SysfsStatus written = WriteSysfsText(path, kMinimumLatencyText);
    if (written == SysfsStatus::NotPermitted)
        return Step::NotPermitted;
    if (written != SysfsStatus::Ok)
        return Step::Missing;
    m_timerPath = path;
    m_savedTimer = old;
    return Step::Done;
}

LowLatencyGuard::Step LowLatencyGuard::SetLowLatencyFlag()
{
    // Pseudo-terminals and many USB drivers have no serial info at all (ENOTTY, EINVAL).
    serial_struct info {};
    if (::ioctl(m_fd, TIOCGSERIAL, &info) != 0)
        return errno == EPERM || errno == EACCES ? Step::NotPermitted : Step::Missing;
    if (info.flags & ASYNC_LOW_LATENCY)
        return Step::Done;
    info.flags |= ASYNC_LOW_LATENCY;
    if (::ioctl(m_fd, TIOCSSERIAL, &info) != 0)
        return errno == EPERM || errno == EACCES ? Step::NotPermitted : Step::Missing;
    serial_struct check {};
    if (::ioctl(m_fd, TIOCGSERIAL, &check) != 0 || !(check.flags & ASYNC_LOW_LATENCY))
        return Step::Missing;
    m_flagSet = true;
    return Step::Done;
}
