/*
 * Collects the COM ports of a Windows machine from two sources. The first is the SetupAPI ports
 * class, read through wrappers that release the device list and each device's registry key. The
 * second is the SERIALCOMM device map, for ports SetupAPI does not report. Names are matched
 * without regard to case, names without a COM number are dropped, and the result is sorted by
 * number. ListSerialPorts turns each entry into a PortInfo with a description and no by-id names.
 */
#include "serial/PortList.h"
#include "serial/PortListWin32.h"

#include "serial/Win32Text.h"

#include <windows.h>

#include <devguid.h>
#include <setupapi.h>

#include <algorithm>
#include <array>
#include <cwctype>

namespace {

class DeviceList {
public:
    DeviceList()
        : m_set(::SetupDiGetClassDevsW(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT))
    {
    }
    ~DeviceList()
    {
        // The list is destroyed only when SetupDiGetClassDevsW succeeded, which Valid also
        // reports.
        if (m_set != INVALID_HANDLE_VALUE)
            ::SetupDiDestroyDeviceInfoList(m_set);
    }
    DeviceList(const DeviceList&) = delete;
    DeviceList& operator=(const DeviceList&) = delete;

    HDEVINFO Get() const { return m_set; }
    bool Valid() const { return m_set != INVALID_HANDLE_VALUE; }

private:
    HDEVINFO m_set;
};

class RegistryKey {
public:
    // SetupDiOpenDevRegKey reports failure as INVALID_HANDLE_VALUE rather than null; both are kept
    // as null so the destructor and the queries treat them alike.
    explicit RegistryKey(HKEY key)
        : m_key(key == INVALID_HANDLE_VALUE ? nullptr : key)
    {
    }
    ~RegistryKey()
    {
        if (m_key != nullptr)
            ::RegCloseKey(m_key);
    }
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;

    HKEY Get() const { return m_key; }

    std::string Text(const wchar_t* name) const
    {
        std::array<wchar_t, 256> value {};
        // The size leaves the last wchar_t out of reach, so the zero-filled array stays terminated
        // even when the stored string has no terminator.
        DWORD size = sizeof(value) - sizeof(wchar_t);
        DWORD type = 0;
        if (m_key == nullptr
            || ::RegQueryValueExW(m_key, name, nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &size)
                != ERROR_SUCCESS
            || type != REG_SZ)
            return {};
        return Utf8FromWide(value.data());
    }

    std::optional<unsigned> Number(const wchar_t* name) const
    {
        DWORD value = 0;
        DWORD size = sizeof value;
        DWORD type = 0;
        if (m_key == nullptr
            || ::RegQueryValueExW(m_key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS
            || type != REG_DWORD)
            return std::nullopt;
        return static_cast<unsigned>(value);
    }

private:
    HKEY m_key;
};

std::string Property(HDEVINFO set, SP_DEVINFO_DATA& device, DWORD property)
{
    std::array<wchar_t, 512> value {};
    DWORD type = 0;
    // The buffer size again leaves room for one terminating wchar_t that is never overwritten.
    if (!::SetupDiGetDeviceRegistryPropertyW(set, &device, property, &type, reinterpret_cast<BYTE*>(value.data()),
            sizeof(value) - sizeof(wchar_t), nullptr))
        return {};
    // A multi-string (the hardware ids) counts by its first string, the most specific one.
    return Utf8FromWide(value.data());
}

std::string InstanceId(HDEVINFO set, SP_DEVINFO_DATA& device)
{
    std::array<wchar_t, 512> id {};
    // The length is in characters, one short of the array, for the same kept terminator.
    if (!::SetupDiGetDeviceInstanceIdW(set, &device, id.data(), static_cast<DWORD>(id.size() - 1), nullptr))
        return {};
    return Utf8FromWide(id.data());
}

std::vector<ComPortDevice> SetupApiPorts()
{
    std::vector<ComPortDevice> ports;
    const DeviceList list;
    if (!list.Valid())
        return ports;
    SP_DEVINFO_DATA device {};
    device.cbSize = sizeof device;
    // SetupDiEnumDeviceInfo returning false, past the last device or on failure, ends the loop.
    for (DWORD index = 0; ::SetupDiEnumDeviceInfo(list.Get(), index, &device); ++index) {
        const RegistryKey key(
            ::SetupDiOpenDevRegKey(list.Get(), &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_QUERY_VALUE));
        ComPortDevice port;
        port.portName = key.Text(L"PortName");
        // The ports class also holds printer ports (LPT1).
        if (ComPortNumber(port.portName) == 0)
            continue;
        port.friendlyName = Property(list.Get(), device, SPDRP_FRIENDLYNAME);
        port.manufacturer = Property(list.Get(), device, SPDRP_MFG);
        port.hardwareId = Property(list.Get(), device, SPDRP_HARDWAREID);
        port.instanceId = InstanceId(list.Get(), device);
        // Stays empty for drivers that keep no LatencyTimer value in the device key.
        port.latencyTimerMs = key.Number(L"LatencyTimer");
        ports.push_back(std::move(port));
    }
    return ports;
}

// HKLM\HARDWARE\DEVICEMAP\SERIALCOMM: one value per serial port the drivers have made, its data
// the port's name.
std::vector<std::string> SerialCommPorts()
{
    std::vector<std::string> names;
    HKEY opened = nullptr;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_QUERY_VALUE, &opened)
        != ERROR_SUCCESS)
        return names;
    const RegistryKey key(opened);
    // Indices run from 0 until the registry reports no more items; a value that fails for another
    // reason or is not REG_SZ is skipped, and the loop goes on.
    for (DWORD index = 0;; ++index) {
        std::array<wchar_t, 256> valueName {};
        std::array<wchar_t, 64> data {};
        // nameLength is in characters and dataSize in bytes, the latter one wchar_t short so the
        // data stays terminated.
        DWORD nameLength = static_cast<DWORD>(valueName.size());
        DWORD dataSize = sizeof(data) - sizeof(wchar_t);
        DWORD type = 0;
        const LONG result = ::RegEnumValueW(key.Get(), index, valueName.data(), &nameLength, nullptr, &type,
            reinterpret_cast<BYTE*>(data.data()), &dataSize);
        if (result == ERROR_NO_MORE_ITEMS)
            break;
        if (result == ERROR_SUCCESS && type == REG_SZ)
            names.push_back(Utf8FromWide(data.data()));
    }
    return names;
}

bool SameName(std::string_view a, std::string_view b)
{
    // Lengths must match, then bytes are compared after toupper, so "com3" matches "COM3".
    return a.size() == b.size()
        && std::equal(a.begin(), a.end(), b.begin(),
            [](char x, char y) { return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y)); });
}

} // namespace

std::vector<ComPortDevice> ComPortDevices()
{
    std::vector<ComPortDevice> ports = SetupApiPorts();
    for (const std::string& name : SerialCommPorts()) {
        // A SERIALCOMM name is added only when SetupAPI has no port of that name, so a port known
        // to both appears once, with its SetupAPI details.
        const bool known = std::any_of(
            ports.begin(), ports.end(), [&name](const ComPortDevice& port) { return SameName(port.portName, name); });
        if (!known && ComPortNumber(name) > 0)
            ports.push_back(ComPortDevice { name, {}, {}, {}, {}, std::nullopt });
    }
    // std::sort is not stable, so two entries with the same number may come out in either order.
    std::sort(ports.begin(), ports.end(), [](const ComPortDevice& a, const ComPortDevice& b) {
        return ComPortNumber(a.portName) < ComPortNumber(b.portName);
    });
    return ports;
}

std::optional<ComPortDevice> ComPortDeviceNamed(std::string_view portName)
{
    // Only SetupAPI ports are searched, so a port that only SERIALCOMM lists is not found.
    for (ComPortDevice& port : SetupApiPorts()) {
        if (SameName(port.portName, portName))
            return std::move(port);
    }
    return std::nullopt;
}

std::vector<PortInfo> ListSerialPorts(const PortRoots&)
{
    std::vector<PortInfo> ports;
    for (const ComPortDevice& device : ComPortDevices())
        ports.push_back(PortInfo { device.portName, {}, DescribeComPort(device) });
    return ports;
}
