/*
 * Draws the keyboard focus ring: shows() decides when, colour() picks the highlighted-text colour
 * on an accent fill and the accent elsewhere, and stroke() lays a pen of a given width just inside
 * the bounds. drawOver attaches a RingOver child that paints the ring after the control's own
 * paint, and paintOnPicture adds a window-coloured rim inside the ring.
 */
#include "looks/FocusRing.h"

#include "looks/TextColours.h"

#include <QEvent>
#include <QPainter>
#include <QWidget>

namespace FocusRing {

bool shows(const QWidget& widget) {
    // Only focus that came by keyboard shows the ring, since Qt sets WA_KeyboardFocusChange on the
    // window when the keyboard moves focus.
    return widget.hasFocus() && widget.window()->testAttribute(Qt::WA_KeyboardFocusChange);
}

QColor colour(const QPalette& palette, bool onAccent) {
    return onAccent ? palette.color(QPalette::HighlightedText) : TextColours::accent(palette);
}

namespace {

// Strokes `width` of `colour` just inside `bounds`.
void stroke(QPainter& painter, const QRectF& bounds, qreal radius, const QColor& colour, qreal width) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(colour, width));
    const qreal half = width / 2;
    // The rect is inset by half the pen, so the stroke's outer edge meets the bounds, and the
    // radius shrinks to match: width 2 with radius 4 draws a radius-3 path inset by 1 on each
    // side.
    const qreal corner = std::max<qreal>(0, radius - half);
    painter.drawRoundedRect(bounds.adjusted(half, half, -half, -half), corner, corner);
    painter.restore();
}

// Paints the ring over its parent, the control, once the control has
// painted itself.
class RingOver : public QObject {
public:
    explicit RingOver(QWidget& control) : QObject(&control) { control.installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint || watched != parent())
            return false;
        auto& control = static_cast<QWidget&>(*watched);
        // The control's own handler first, past this filter.
        static_cast<QObject&>(control).event(event);
        // By now the control has painted, so the ring lands on top; returning true keeps Qt from
        // painting the control a second time.
        if (shows(control)) {
            QPainter painter(&control);
            paint(painter, QRectF(control.rect()), kOverRadius, control.palette());
        }
        return true;
    }
};

} // namespace

// The filter object is the control's child, so it goes when the control does.
void drawOver(QWidget& control) { new RingOver(control); }

void paint(QPainter& painter, const QRectF& bounds, qreal radius, const QPalette& palette, bool onAccent) {
    stroke(painter, bounds, radius, colour(palette, onAccent), kWidth);
}

void paintOnPicture(QPainter& painter, const QRectF& bounds, qreal radius, const QPalette& palette) {
    stroke(painter, bounds, radius, colour(palette, false), kWidth);
    // The rim sits just inside the ring and, with its radius cut by kWidth, follows its curve,
    // setting the ring apart from the picture beneath.
    stroke(painter, bounds.adjusted(kWidth, kWidth, -kWidth, -kWidth), std::max<qreal>(0, radius - kWidth),
           palette.color(QPalette::Window), kRimWidth);
}

} // namespace FocusRing
