#pragma once
// The form's settings in the user's registry: HKEY_CURRENT_USER\Software\Local AppWizard-Generated
// Applications\TolvaneLoaderPC\Settings, one text value (REG_SZ) per key, as the Qt window keeps
// them in its settings file.

#include "form/FormSettings.h"

#include <string>
#include <string_view>

class RegistrySettings : public FormSettings {
public:
    // keyPath: the key under HKEY_CURRENT_USER; tests give one of their own.
    explicit RegistrySettings(std::wstring keyPath = ApplicationKey(settingkeys::kSection));

    // A value that is missing, or not text, is nothing.
    std::optional<std::string> Read(std::string_view key) const override;
    // The key is made when it is not there; a value that cannot be written is not remembered.
    void Write(std::string_view key, const std::string& value) override;

    // Software\Local AppWizard-Generated Applications\TolvaneLoaderPC\<section>.
    static std::wstring ApplicationKey(std::string_view section);

private:
    std::wstring m_keyPath;
};
