/*
 * Converts dialog-unit geometry into pixels scaled by a font. Of measures the font once, ToPixels
 * scales and rounds each coordinate, and PlaceInDialogUnits applies that to a widget's direct
 * children and then to the widget's own size.
 */
#include "ui/DialogUnits.h"

#include <QComboBox>
#include <QFontMetricsF>
#include <QLabel>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

// The alphabet whose mean advance is the "average character width" of dialog units.
constexpr const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr double kAlphabetLength = 52.0;
constexpr double kUnitsPerCharacterAcross = 4.0;
constexpr double kUnitsPerCharacterDown = 8.0;

// Rounds to nearest, halves away from zero: 10 units at 1.75 give 17.5, then 18 pixels.
int Scaled(int units, double pixelsPerUnit)
{
    return static_cast<int>(std::lround(units * pixelsPerUnit));
}

} // namespace

DialogUnits DialogUnits::Of(const QFont& font)
{
    const QFontMetricsF metrics(font);
    const double averageWidth = metrics.horizontalAdvance(QString::fromLatin1(kAlphabet)) / kAlphabetLength;
    return { averageWidth / kUnitsPerCharacterAcross, metrics.height() / kUnitsPerCharacterDown };
}

QRect DialogUnits::ToPixels(const QRect& units) const
{
    return { Scaled(units.x(), across), Scaled(units.y(), down), Scaled(units.width(), across),
        Scaled(units.height(), down) };
}

QSize DialogUnits::ToPixels(const QSize& units) const
{
    return { Scaled(units.width(), across), Scaled(units.height(), down) };
}

void PlaceInDialogUnits(QWidget& widget, const QSize& sizeInUnits)
{
    const DialogUnits units = DialogUnits::Of(widget.font());
    const auto children = widget.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget* child : children) {
        // Each child's current geometry is read as units, so calling this twice on the same widget
        // scales it twice.
        QRect pixels = units.ToPixels(child->geometry());
        if (qobject_cast<QComboBox*>(child) != nullptr)
            pixels.setHeight(child->sizeHint().height());
        if (auto* label = qobject_cast<QLabel*>(child); label != nullptr && !label->wordWrap())
            pixels.setWidth(std::max(pixels.width(), label->sizeHint().width()));
        child->setGeometry(pixels);
    }
    const QSize size = units.ToPixels(sizeInUnits);
    widget.setMinimumSize(size);
    widget.resize(size);
}
