#pragma once
#include <string>

// The document of the single-document shell. It holds nothing but its title and, after Open, the
// file it was opened from; nothing is read from or written to that file.
class CTolvaneLoaderPCDoc {
public:
    // New: titled "Quorvane Technology", no file.
    bool OnNewDocument();
    // Open: false (and the document unchanged) when the file cannot be opened for reading;
    // otherwise the document is that file's, titled with its name.
    bool OnOpenDocument(const std::string& path);

    const std::string& Title() const { return m_title; }
    const std::string& PathName() const { return m_pathName; }

private:
    std::string m_title;
    std::string m_pathName;
};
