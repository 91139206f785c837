#pragma once
#include <QRect>
#include <QSize>

class QFont;
class QWidget;

// The form and the About box are laid out in dialog units: a quarter of the font's average
// character width across and an eighth of its height down. One scale, taken from the font in
// use, turns them into pixels, so the controls keep their placement relative to each other and
// to their captions whatever font the desktop gives.
struct DialogUnits {
    double across = 1.0; // pixels per dialog unit, horizontally
    double down = 1.0; // pixels per dialog unit, vertically

    static DialogUnits Of(const QFont& font);
    QRect ToPixels(const QRect& units) const;
    QSize ToPixels(const QSize& units) const;
};

// Takes the geometry of the widget's children, as a designer file holds it in dialog units, and
// places them in pixels of the widget's font. The widget's own size in dialog units becomes its
// size hint. A drop-down box takes its own height (its height in units is that of the dropped
// list); a label is widened where its caption would not fit.
void PlaceInDialogUnits(QWidget& widget, const QSize& sizeInUnits);
