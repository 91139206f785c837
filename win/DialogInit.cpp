#include "win/DialogInit.h"

#include "resource.h"

#include <cstdint>
#include <cstring>
#include <span>
#include <string>

namespace {

// The messages of the data are numbered as they were before Win32 (WM_USER + 1, + 3).
constexpr WORD kListAddString = 0x0401;

// Each entry: the control's identifier and the message (2 bytes each), the data's length (4),
// the data; a control identifier of 0 ends the list. Entries follow one another unaligned.
constexpr std::size_t kEntryHeader = 8;

template <typename Number> Number Read(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    Number value {};
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

// The data's text is a NUL-terminated string in the system's code page.
std::wstring TextOf(std::span<const std::uint8_t> data)
{
    std::size_t length = 0;
    while (length < data.size() && data[length] != 0)
        ++length;
    if (length == 0)
        return {};
    const char* text = reinterpret_cast<const char*>(data.data());
    const int wide = ::MultiByteToWideChar(CP_ACP, 0, text, static_cast<int>(length), nullptr, 0);
    std::wstring result(static_cast<std::size_t>(wide), L'\0');
    ::MultiByteToWideChar(CP_ACP, 0, text, static_cast<int>(length), result.data(), wide);
    return result;
}

bool Send(HWND dialog, WORD control, WORD message, std::span<const std::uint8_t> data)
{
    const std::wstring text = TextOf(data);
    const LPARAM string = reinterpret_cast<LPARAM>(text.c_str());
    switch (message) {
    case DLGINIT_ADDSTRING: return ::SendDlgItemMessageW(dialog, control, CB_ADDSTRING, 0, string) >= 0;
    case kListAddString: return ::SendDlgItemMessageW(dialog, control, LB_ADDSTRING, 0, string) >= 0;
    default: return true; // nothing the loader's boxes take
    }
}

} // namespace

bool RunDialogInit(HWND dialog, HINSTANCE instance, int templateId)
{
    HRSRC found = ::FindResourceW(instance, MAKEINTRESOURCEW(templateId), MAKEINTRESOURCEW(RT_DLGINIT_TYPE));
    if (found == nullptr)
        return false;
    HGLOBAL loaded = ::LoadResource(instance, found);
    const auto* start = static_cast<const std::uint8_t*>(loaded != nullptr ? ::LockResource(loaded) : nullptr);
    if (start == nullptr)
        return false;
    std::span<const std::uint8_t> rest(start, ::SizeofResource(instance, found));
    while (rest.size() >= sizeof(WORD)) {
        const auto control = Read<WORD>(rest, 0);
        if (control == 0)
            return true;
        if (rest.size() < kEntryHeader)
            return false;
        const auto message = Read<WORD>(rest, 2);
        const auto length = Read<DWORD>(rest, 4);
        if (rest.size() - kEntryHeader < length)
            return false;
        if (!Send(dialog, control, message, rest.subspan(kEntryHeader, length)))
            return false;
        rest = rest.subspan(kEntryHeader + length);
    }
    return false;
}
