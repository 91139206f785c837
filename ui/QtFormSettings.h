#pragma once
#include "form/FormSettings.h"

// The form's settings in the Qt settings of the application: "Local AppWizard-Generated
// Applications" / "TolvaneLoaderPC", section "Settings".
class QtFormSettings : public FormSettings {
public:
    std::optional<std::string> Read(std::string_view key) const override;
    void Write(std::string_view key, const std::string& value) override;
};
