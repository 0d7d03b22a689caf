#include "looks/FocusRing.h"

#include "looks/TextColours.h"

#include <QPainter>
#include <QWidget>

namespace FocusRing {

bool shows(const QWidget& widget) {
    return widget.hasFocus() && widget.window()->testAttribute(Qt::WA_KeyboardFocusChange);
}

QColor colour(const QPalette& palette, bool onAccent) {
    return onAccent ? palette.color(QPalette::HighlightedText) : TextColours::accent(palette);
}

void paint(QPainter& painter, const QRectF& bounds, qreal radius, const QPalette& palette, bool onAccent) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(colour(palette, onAccent), kWidth));
    const qreal half = kWidth / 2;
    painter.drawRoundedRect(bounds.adjusted(half, half, -half, -half), std::max<qreal>(0, radius - half),
                            std::max<qreal>(0, radius - half));
    painter.restore();
}

} // namespace FocusRing
