/*
 * Keeps the port box's list with an optional name per entry under a private role. The delegate
 * draws that name after the entry's text in the dropped list only. showPopup asks the owner to
 * refill the list before it drops, then widens the list to fit.
 */
#include "ui/PortComboBox.h"

#include "ui/QtText.h"

#include <QAbstractItemView>
#include <QStyledItemDelegate>

namespace {

// The entry's name, shown beside its text in the dropped list.
constexpr int kNameRole = Qt::UserRole + 1;

class NamedEntryDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    // Only the drawn text changes; the item's own text, which the edit field takes, stays bare.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        const QString name = index.data(kNameRole).toString();
        if (!name.isEmpty())
            option->text += QStringLiteral("    ") + name;
    }
};

} // namespace

PortComboBox::PortComboBox(QWidget* parent)
    : QComboBox(parent)
{
    view()->setItemDelegate(new NamedEntryDelegate(view()));
    // The names make entries wider than the box.
    view()->setTextElideMode(Qt::ElideNone);
}

void PortComboBox::SetChoices(const std::vector<PortChoice>& choices)
{
    const QString typed = currentText();
    // Blocked so clearing and refilling emit no index or text change; the typed text is put back
    // afterwards because clear wipes it.
    const QSignalBlocker quiet(this);
    clear();
    for (const PortChoice& choice : choices) {
        addItem(ToQString(choice.text));
        setItemData(count() - 1, ToQString(choice.name), kNameRole);
        if (!choice.name.empty())
            setItemData(count() - 1, ToQString(choice.name), Qt::ToolTipRole);
    }
    setEditText(typed);
}

void PortComboBox::WritePortText(const QString& text)
{
    // Both searches ignore case: "com3" selects an entry "COM3", and the field then shows "COM3".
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
    // Emitted before the width is taken, so the refilled entries set the list's width.
    emit listOpening();
    // The widest entry, with its name, sets the list's width.
    view()->setMinimumWidth(view()->sizeHintForColumn(0) + 24);
    QComboBox::showPopup();
}
