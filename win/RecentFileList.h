#pragma once
#include <string>
#include <vector>

// The recent-file list of the settings, in the current user's registry as the application
// framework lays it out: the key "Recent File List" under HKCU\Software\Local AppWizard-Generated
// Applications\TolvaneLoaderPC, values File1 to File4, the latest first. Only Open (and a document named on
// the command line) adds to it, and nothing in the loader reads it back beyond keeping it.
class RecentFileList {
public:
    static constexpr int kMaxEntries = 4;

    // Reads the list from the registry.
    void Load();
    // Puts the path first (once; paths are compared as Windows compares them, case ignored) and
    // writes the list back.
    void Add(const std::string& path);
    const std::vector<std::string>& Entries() const { return m_entries; }

private:
    void Save() const;

    std::vector<std::string> m_entries;
};
