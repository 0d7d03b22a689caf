/*
 * Paints the text itself, elided at its right end to the contents width, while QLabel keeps the
 * whole text and sets the height.
 */
#include "looks/ElidedLabel.h"

#include <QPainter>
#include <QStyle>

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setText(text);
    // An Ignored width lets the layout give the label any width, even less than its hint.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

// Zero width with the normal height, so only the height holds the layout open.
QSize ElidedLabel::minimumSizeHint() const { return {0, QLabel::minimumSizeHint().height()}; }

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect area = contentsRect();
    style()->drawItemText(&painter, area, int(alignment()), palette(), isEnabled(),
                          fontMetrics().elidedText(text(), Qt::ElideRight, area.width()), foregroundRole());
}
