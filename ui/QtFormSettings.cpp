/*
 * Stores form settings as strings in QSettings, under the section's name joined to each key by a
 * slash; Read gives nullopt when the key is absent.
 */
#include "ui/QtFormSettings.h"

#include "ui/QtText.h"

#include <QSettings>

namespace {

QString KeyOf(std::string_view key)
{
    return ToQString(settingkeys::kSection) + QLatin1Char('/') + ToQString(key);
}

} // namespace

std::optional<std::string> QtFormSettings::Read(std::string_view key) const
{
    const QSettings settings;
    const QVariant value = settings.value(KeyOf(key));
    if (!value.isValid())
        return std::nullopt;
    return value.toString().toStdString();
}

void QtFormSettings::Write(std::string_view key, const std::string& value)
{
    QSettings settings;
    settings.setValue(KeyOf(key), QString::fromStdString(value));
}
