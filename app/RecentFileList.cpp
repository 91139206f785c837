/*
 * Keeps the recent-file list in one settings group, with one key per slot numbered from File1.
 * Load skips empty and repeated paths. Add moves a path to the front, trims the list to
 * kMaxEntries and saves at once.
 */
#include "app/RecentFileList.h"

#include <QSettings>

namespace {

const QString kSection = QStringLiteral("Recent File List");
const QString kEntryKey = QStringLiteral("File%1");

} // namespace

void RecentFileList::Load()
{
    m_entries.clear();
    QSettings settings;
    settings.beginGroup(kSection);
    for (int n = 1; n <= kMaxEntries; ++n) {
        const QString path = settings.value(kEntryKey.arg(n)).toString();
        if (!path.isEmpty() && !m_entries.contains(path))
            m_entries.append(path);
    }
}

void RecentFileList::Add(const QString& path)
{
    m_entries.removeAll(path);
    m_entries.prepend(path);
    while (m_entries.size() > kMaxEntries)
        m_entries.removeLast();
    Save();
}

void RecentFileList::Save() const
{
    QSettings settings;
    // The whole group is removed first, so slots past the new count are dropped, for example File4
    // once Load has merged duplicates.
    settings.remove(kSection);
    settings.beginGroup(kSection);
    for (int n = 1; n <= m_entries.size(); ++n)
        settings.setValue(kEntryKey.arg(n), m_entries.at(n - 1));
}
