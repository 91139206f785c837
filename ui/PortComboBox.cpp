#include "ui/PortComboBox.h"

#include <string>

namespace {

// COM1 to COM30 stand for ttyS0 to ttyS29 already.
constexpr int kComEntries = 30;

bool NamedByACom(const std::string& devicePath, const std::string& devRoot)
{
    for (int n = 0; n < kComEntries; ++n) {
        if (devicePath == devRoot + "/ttyS" + std::to_string(n))
            return true;
    }
    return false;
}

} // namespace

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
    const std::vector<PortInfo> ports = ListSerialPorts(m_roots);
    for (const PortInfo& port : ports) {
        if (!NamedByACom(port.devicePath, m_roots.dev))
            addItem(QString::fromStdString(port.devicePath));
    }
    for (const PortInfo& port : ports) {
        for (const std::string& name : port.byIdNames)
            addItem(QString::fromStdString(name));
    }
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
