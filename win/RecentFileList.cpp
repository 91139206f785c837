#include "win/RecentFileList.h"

#include "form/ShellTexts.h"
#include "win/WinText.h"

#include <windows.h>

#include <algorithm>

namespace {

std::wstring SectionKey()
{
    return L"Software\\" + WideFromUtf8(shelltexts::kSettingsKey) + L"\\" + WideFromUtf8(shelltexts::kApplicationName)
        + L"\\Recent File List";
}

std::wstring EntryName(int number)
{
    return L"File" + std::to_wstring(number);
}

bool SamePath(const std::string& one, const std::string& other)
{
    const std::wstring a = WideFromUtf8(one);
    const std::wstring b = WideFromUtf8(other);
    return ::CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE)
        == CSTR_EQUAL;
}

} // namespace

void RecentFileList::Load()
{
    m_entries.clear();
    HKEY section = nullptr;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, SectionKey().c_str(), 0, KEY_READ, &section) != ERROR_SUCCESS)
        return;
    for (int number = 1; number <= kMaxEntries; ++number) {
        DWORD bytes = 0;
        const std::wstring name = EntryName(number);
        if (::RegGetValueW(section, nullptr, name.c_str(), RRF_RT_REG_SZ, nullptr, nullptr, &bytes) != ERROR_SUCCESS)
            continue;
        std::wstring value(bytes / sizeof(wchar_t) + 1, L'\0');
        bytes = static_cast<DWORD>(value.size() * sizeof(wchar_t));
        if (::RegGetValueW(section, nullptr, name.c_str(), RRF_RT_REG_SZ, nullptr, value.data(), &bytes)
            != ERROR_SUCCESS)
            continue;
        value.resize(value.find(L'\0'));
        const std::string path = Utf8FromWide(value);
        const bool known = std::any_of(
            m_entries.begin(), m_entries.end(), [&path](const std::string& entry) { return SamePath(entry, path); });
        if (!path.empty() && !known)
            m_entries.push_back(path);
    }
    ::RegCloseKey(section);
}

void RecentFileList::Add(const std::string& path)
{
    std::erase_if(m_entries, [&path](const std::string& entry) { return SamePath(entry, path); });
    m_entries.insert(m_entries.begin(), path);
    if (m_entries.size() > kMaxEntries)
        m_entries.resize(kMaxEntries);
    Save();
}

void RecentFileList::Save() const
{
    // The whole section anew, so that no entry of a longer list stays behind.
    const std::wstring key = SectionKey();
    ::RegDeleteTreeW(HKEY_CURRENT_USER, key.c_str());
    HKEY section = nullptr;
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &section, nullptr)
        != ERROR_SUCCESS)
        return;
    for (std::size_t n = 0; n < m_entries.size(); ++n) {
        const std::wstring value = WideFromUtf8(m_entries[n]);
        ::RegSetValueExW(section, EntryName(static_cast<int>(n) + 1).c_str(), 0, REG_SZ,
            reinterpret_cast<const BYTE*>(value.c_str()), static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    }
    ::RegCloseKey(section);
}
