/*
 * Keeps the most recently used files, newest first, in the registry section Recent File List under
 * the application's key, as values File1, File2 and so on up to kMaxEntries. Load reads those
 * values in order and skips empty and repeated paths. Add moves or inserts a path at the front,
 * trims the list to kMaxEntries and saves the whole section.
 */
#include "win/RecentFileList.h"

#include "win/RegistrySettings.h"
#include "win/WinText.h"

#include <windows.h>

#include <algorithm>

namespace {

std::wstring SectionKey()
{
    return RegistrySettings::ApplicationKey("Recent File List");
}

std::string EntryName(int number)
{
    return "File" + std::to_string(number);
}

// Paths are compared ordinally without regard to case, so two spellings that differ only in letter
// case count as one entry.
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
    const RegistrySettings section(SectionKey());
    for (int number = 1; number <= kMaxEntries; ++number) {
        const std::string path = section.Read(EntryName(number)).value_or("");
        const bool known = std::any_of(
            m_entries.begin(), m_entries.end(), [&path](const std::string& entry) { return SamePath(entry, path); });
        if (!path.empty() && !known)
            m_entries.push_back(path);
    }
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
    RegistrySettings section(key);
    // Values are numbered from 1, so the newest path is always written as File1.
    for (std::size_t n = 0; n < m_entries.size(); ++n)
        section.Write(EntryName(static_cast<int>(n) + 1), m_entries[n]);
}
