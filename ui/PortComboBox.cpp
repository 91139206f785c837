#include "ui/PortComboBox.h"

#include "ui/SerialDevices.h"

PortComboBox::PortComboBox(QWidget* parent)
    : QComboBox(parent)
{
}

void PortComboBox::RefreshDevices()
{
    if (m_fixedEntries < 0)
        m_fixedEntries = count();
    const QString typed = currentText();
    const QSignalBlocker quiet(this);
    while (count() > m_fixedEntries)
        removeItem(count() - 1);
    for (const std::string& device : SerialDevicesPresent(m_deviceRoot))
        addItem(QString::fromStdString(device));
    setEditText(typed);
}

void PortComboBox::WritePortText(const QString& text)
{
    int index = findText(text, Qt::MatchFixedString);
    if (index < 0)
        index = findText(text, Qt::MatchStartsWith);
    if (index < 0) {
        setCurrentIndex(-1);
        setEditText(text);
        return;
    }
    setCurrentIndex(index);
    setEditText(itemText(index));
}

void PortComboBox::showPopup()
{
    RefreshDevices();
    QComboBox::showPopup();
}
