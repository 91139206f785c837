#pragma once
// A fresh folder for one test, made the current directory (the loader makes its working files
// there) and removed with everything in it afterwards.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

class TempDir {
public:
    TempDir()
    {
        char pattern[] = "/tmp/dk4xx-test-XXXXXX";
        if (::mkdtemp(pattern) == nullptr)
            return; // Path() stays empty; callers assert on it
        m_path = pattern;
        std::error_code ignored;
        m_previous = std::filesystem::current_path(ignored);
        std::filesystem::current_path(m_path, ignored);
    }
    ~TempDir()
    {
        if (m_path.empty())
            return;
        std::error_code ignored;
        std::filesystem::current_path(m_previous, ignored);
        std::filesystem::remove_all(m_path, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return m_path; }

    // Names of the files whose names start with prefix.
    std::vector<std::string> FilesStartingWith(const std::string& prefix) const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_path)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind(prefix, 0) == 0)
                names.push_back(name);
        }
        return names;
    }

private:
    std::string m_path;
    std::filesystem::path m_previous;
};
