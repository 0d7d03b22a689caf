#pragma once

#include <QtGlobal>

class QColor;
class QPainter;
class QPalette;
class QRectF;
class QWidget;

// The ring that shows which control holds the keyboard focus, for the
// controls that draw themselves. It is two pixels of the accent text colour,
// which keeps 3 : 1 against the page in either look; over an accent fill (a
// chosen segment) it takes the fill's own text colour instead. As the desktop
// style does with its own ring, it shows only once the keyboard has moved the
// focus in the window, so a pointer's click leaves none. GUI thread.
namespace FocusRing {

inline constexpr qreal kWidth = 2;
inline constexpr qreal kRimWidth = 1;
// The corners of a ring drawn over a standard control.
inline constexpr qreal kOverRadius = 4;

// Whether `widget` shows its ring now.
bool shows(const QWidget& widget);

QColor colour(const QPalette& palette, bool onAccent);

// Strokes the ring just inside `bounds`, with corners of `radius`.
void paint(QPainter& painter, const QRectF& bounds, qreal radius, const QPalette& palette, bool onAccent = false);
// The same over a picture, with a rim of the page's colour inside it, so that
// it reads on light and dark pictures alike.
void paintOnPicture(QPainter& painter, const QRectF& bounds, qreal radius, const QPalette& palette);

// Has the ring drawn over `control` after it paints itself: for a standard
// control whose look shows no focus of its own (a flat or default button, a
// label's link). The drawing lives as long as the control.
void drawOver(QWidget& control);

} // namespace FocusRing
