#pragma once
#include "form/FormView.h"

#include <QComboBox>

#include <vector>

// The port box. Its list comes from the form's logic each time it is about to drop down (the ports
// present first, with their names beside them, then COM1 to COM30), so that an adapter plugged in
// meanwhile appears. The user may also type any port text or device path.
class PortComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit PortComboBox(QWidget* parent = nullptr);

    // Replaces the list, keeping the text in the edit field. A name shows beside its entry in the
    // dropped list only; picking the entry puts its text alone in the edit field.
    void SetChoices(const std::vector<PortChoice>& choices);

    // The form's way of writing the port text: the first entry that is the text, else the first
    // that begins with it (case ignored), else the text itself in the edit field.
    void WritePortText(const QString& text);

    void showPopup() override;

signals:
    // The list is about to drop down: the owner fills it now (SetChoices).
    void listOpening();
};
