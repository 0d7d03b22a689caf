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

// Whether `widget` shows its ring now.
bool shows(const QWidget& widget);

QColor colour(const QPalette& palette, bool onAccent);

// Strokes the ring just inside `bounds`, with corners of `radius`.
void paint(QPainter& painter, const QRectF& bounds, qreal radius, const QPalette& palette, bool onAccent = false);

} // namespace FocusRing
