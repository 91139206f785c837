#pragma once
#include <QString>
#include <QStringList>

// The recent-file list of the settings: at most four paths, the latest first. Only Open adds to
// it, and nothing in the loader reads it back beyond keeping it.
class RecentFileList {
public:
    static constexpr int kMaxEntries = 4;

    // Reads the list from the settings.
    void Load();
    // Puts the path first (once) and writes the list back.
    void Add(const QString& path);
    const QStringList& Entries() const { return m_entries; }

private:
    void Save() const;

    QStringList m_entries;
};
