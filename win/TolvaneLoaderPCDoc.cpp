/*
 * Keeps the title and path of the shell's document. Open only checks that the file can be opened
 * for reading, then records its full path and file name. On failure the document is left as it
 * was.
 */
#include "win/TolvaneLoaderPCDoc.h"

#include "form/ShellTexts.h"
#include "serial/Win32Handle.h"
#include "win/WinText.h"

#include <windows.h>

namespace {

// Either slash separates: "C:\data/board.hex" gives "board.hex", and a path with no slash is
// returned whole.
std::wstring FileNameOf(const std::wstring& path)
{
    const std::size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

} // namespace

bool CTolvaneLoaderPCDoc::OnNewDocument()
{
    m_pathName.clear();
    m_title = shelltexts::kNewDocumentTitle;
    return true;
}

bool CTolvaneLoaderPCDoc::OnOpenDocument(const std::string& path)
{
    const std::wstring widePath = WideFromUtf8(path);
    // Readable, and a file (a folder does not open without backup semantics).
    const UniqueHandle file(::CreateFileW(widePath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    // Nothing is read; the handle closes when file goes out of scope.
    if (!file.Valid())
        return false;
    const std::wstring full = FullPathOf(widePath);
    m_pathName = Utf8FromWide(full);
    m_title = Utf8FromWide(FileNameOf(full));
    return true;
}
