#pragma once
// A fresh folder for one test, made the current directory (the loader makes its working files
// there) and removed with everything in it afterwards.

#include <filesystem>
#include <random>
#include <string>
#include <vector>

class TempDir {
public:
    TempDir()
    {
        // Under the system's folder for temporary files (/tmp), readable by the test's user only.
        namespace fs = std::filesystem;
        std::error_code error;
        const fs::path base = fs::temp_directory_path(error);
        std::random_device random;
        for (int attempt = 0; attempt < 100 && m_path.empty() && !error; ++attempt) {
            const fs::path path = base / ("dk4xx-test-" + std::to_string(random() % 1000000000u));
            if (fs::create_directory(path, error)) {
                fs::permissions(path, fs::perms::owner_all, error);
                m_path = path.string();
            }
        }
        if (m_path.empty())
            return; // callers assert on it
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
