/*
 * Makes a word-wrapped plain-text label whose size hints come from font metrics instead of a
 * layout of the text, and whose heightForWidth keeps the last four width and height pairs in a
 * ring. The ring is emptied when the text no longer matches m_measured, checked on every query,
 * and when changeEvent sees a font, style, contents-rect or layout-direction change.
 */
#include "looks/WrappingLabel.h"

#include <QEvent>

WrappingLabel::WrappingLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
}

QSize WrappingLabel::sizeHint() const {
    const QMargins margins = contentsMargins();
    // An average letter of 7 pixels with margins of 2 and 2 gives 7 × 40 + 4 = 284 pixels.
    const int width = fontMetrics().averageCharWidth() * kHintLetters + margins.left() + margins.right();
    return {width, heightForWidth(width)};
}

QSize WrappingLabel::minimumSizeHint() const {
    const QMargins margins = contentsMargins();
    return {fontMetrics().averageCharWidth() + margins.left() + margins.right(),
            fontMetrics().lineSpacing() + margins.top() + margins.bottom()};
}

int WrappingLabel::heightForWidth(int width) const {
    // setText reaches no hook here, so a new text is caught by comparing it on each query.
    if (text() != m_measured) {
        forget();
        m_measured = text();
    }
    for (const Height& known : m_heights)
        if (known.width == width)
            return known.height;
    const int height = QLabel::heightForWidth(width);
    // The slot after the newest takes the new pair, so a fifth new width replaces the first.
    m_heights[size_t(m_next)] = {width, height};
    m_next = (m_next + 1) % kWidthsKept;
    return height;
}

void WrappingLabel::changeEvent(QEvent* event) {
    switch (event->type()) {
    case QEvent::FontChange:
    case QEvent::StyleChange:
    case QEvent::ContentsRectChange:
    case QEvent::LayoutDirectionChange:
        forget();
        break;
    default:
        break;
    }
    QLabel::changeEvent(event);
}

void WrappingLabel::forget() const {
    m_heights.fill({});
    m_next = 0;
}
