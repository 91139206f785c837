/*
 * Stores the form's settings as text values under one key of HKEY_CURRENT_USER, converting the
 * UTF-8 keys and values to and from the wide strings the registry API takes. Read asks for the
 * size first and then fetches into a buffer of that size. Write opens the key, or makes it, and a
 * scoped handle closes it. Neither throws: a failed Read yields nothing, and a failed Write drops
 * the value.
 */
#include "win/RegistrySettings.h"

#include "form/ShellTexts.h"
#include "serial/Win32Text.h"

#include <windows.h>

#include <memory>
#include <type_traits>

namespace {

// Lets unique_ptr close an opened key on every return path of Write.
struct KeyCloser {
    void operator()(HKEY key) const { ::RegCloseKey(key); }
};
using UniqueKey = std::unique_ptr<std::remove_pointer_t<HKEY>, KeyCloser>;

} // namespace

RegistrySettings::RegistrySettings(std::wstring keyPath)
    : m_keyPath(std::move(keyPath))
{
}

std::wstring RegistrySettings::ApplicationKey(std::string_view section)
{
    // Example: the section "Settings" gives Software\<settings key>\<application name>\Settings.
    return L"Software\\" + WideFromUtf8(shelltexts::kSettingsKey) + L"\\" + WideFromUtf8(shelltexts::kApplicationName)
        + L"\\" + WideFromUtf8(section);
}

std::optional<std::string> RegistrySettings::Read(std::string_view key) const
{
    const std::wstring name = WideFromUtf8(key);
    DWORD bytes = 0;
    // With no buffer, this call only reports the size in bytes; a missing value or one that is not
    // REG_SZ fails here.
    if (::RegGetValueW(HKEY_CURRENT_USER, m_keyPath.c_str(), name.c_str(), RRF_RT_REG_SZ, nullptr, nullptr, &bytes)
        != ERROR_SUCCESS)
        return std::nullopt;
    // One wchar_t more than reported: 10 bytes give 6 characters. A value that grew between the
    // two calls makes the second call fail, so Read returns nothing.
    std::wstring value(bytes / sizeof(wchar_t) + 1, L'\0');
    bytes = static_cast<DWORD>(value.size() * sizeof(wchar_t));
    if (::RegGetValueW(HKEY_CURRENT_USER, m_keyPath.c_str(), name.c_str(), RRF_RT_REG_SZ, nullptr, value.data(), &bytes)
        != ERROR_SUCCESS)
        return std::nullopt;
    // The buffer is longer than the text, so it is cut at the first terminator.
    value.resize(value.find(L'\0'));
    return Utf8FromWide(value);
}

void RegistrySettings::Write(std::string_view key, const std::string& value)
{
    HKEY opened = nullptr;
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, m_keyPath.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &opened, nullptr)
        != ERROR_SUCCESS)
        return;
    const UniqueKey section(opened);
    // The size written counts the terminating null that REG_SZ data carries.
    const std::wstring text = WideFromUtf8(value);
    ::RegSetValueExW(section.get(), WideFromUtf8(key).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
        static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}
