#pragma once
#include "serial/PortList.h"

#include <QComboBox>

// The port box: "COM1" to "COM30" from the form, then the serial devices present on the machine
// that those names do not already reach, looked up again each time the list drops down so that an
// adapter plugged in meanwhile appears. The user may also type any port text or device path.
class PortComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit PortComboBox(QWidget* parent = nullptr);

    // Replaces the device entries after the form's own list, keeping the text in the edit field:
    // the devices' paths (USB serial adapters, USB modems and boards, serial ports past COM30), then
    // their stable /dev/serial/by-id names.
    void RefreshDevices();
    // Where the devices are looked for; tests point them at a tree of their own.
    void SetPortRoots(PortRoots roots) { m_roots = std::move(roots); }

    // The form's way of writing the port text: the first entry that is the text, else the first
    // that begins with it (case ignored), else the text itself in the edit field.
    void WritePortText(const QString& text);

    void showPopup() override;

private:
    PortRoots m_roots;
    int m_fixedEntries = -1; // the form's own entries, counted when the devices are first added
};
