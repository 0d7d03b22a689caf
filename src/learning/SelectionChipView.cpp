/*
 * Draws a fixed-size capsule button that holds a white symbol and a state label, centred as one
 * row. The whole capsule grows about its centre while the pointer is over it. While the state is
 * Cleaning, a timer turns an arc in place of the symbol. A left-button release inside the widget
 * emits clicked.
 */
#include "learning/SelectionChipView.h"

#include "learning/CapsuleGlass.h"
#include "looks/Symbols.h"

#include <QMouseEvent>
#include <QPainter>

namespace {

// This inset applies on each side, so the 132×40 widget gives a 124×32 capsule. That leaves room
// to grow on hover.
constexpr qreal kMargin = 4;
constexpr qreal kHoverScale = 1.04;
constexpr int kSymbolSize = 13;
constexpr int kSpacing = 6;
constexpr int kFontSize = 12;
// 30° every 80 ms makes a full turn in 12 ticks, about 0.96 s.
constexpr int kSpinStep = 30;
constexpr int kSpinIntervalMs = 80;
const QColor kForeground(255, 255, 255);

QFont labelFont() {
    QFont font;
    font.setPixelSize(kFontSize);
    font.setWeight(QFont::DemiBold);
    return font;
}

// SourceIn keeps the icon's alpha and replaces every colour with white. A null pixmap is returned
// as it is.
QPixmap tinted(const QString& symbol) {
    QPixmap pixmap = Symbols::icon(symbol).pixmap(kSymbolSize, kSymbolSize);
    if (!pixmap.isNull()) {
        QPainter tint(&pixmap);
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(pixmap.rect(), kForeground);
    }
    return pixmap;
}

// The leading symbol of a state; "Cleaning" spins an arc in its place.
QString symbolName(SelectionChipView::State state) {
    switch (state) {
    case SelectionChipView::State::Idle:
        return QStringLiteral("wand.and.sparkles");
    case SelectionChipView::State::Copied:
        return QStringLiteral("doc.on.doc");
    case SelectionChipView::State::Cleaning:
    case SelectionChipView::State::Done:
        break;
    }
    // Done lands here and gets the checkmark. Cleaning also lands here, but paintEvent draws the
    // arc instead of this symbol.
    return QStringLiteral("checkmark");
}

QRectF capsule(const QSizeF& size) { return QRectF(QPointF(), size).adjusted(kMargin, kMargin, -kMargin, -kMargin); }

} // namespace

SelectionChipView::SelectionChipView(QWidget* parent) : QWidget(parent) {
    setFixedSize(kSize);
    // Room for the capsule at its hover size.
    CapsuleGlass::keepSolidWhereUnblended(*this, [](const QSizeF& size) {
        // With the default size, the 124×32 capsule grows to about 128.96×33.28, centred on the
        // same point.
        const QRectF area = capsule(size);
        const QSizeF grown = area.size() * kHoverScale;
        return QRectF(area.center() - QPointF(grown.width() / 2, grown.height() / 2), grown);
    });
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
}

void SelectionChipView::setState(State state) {
    // Setting the same state again does nothing, so a running spin timer is never started twice.
    if (m_state == state)
        return;
    m_state = state;
    // A timer id of 0 means no timer. m_spinAngle is not reset, so a new spin resumes from its
    // last angle.
    if (m_state == State::Cleaning && !m_spinTimer)
        m_spinTimer = startTimer(kSpinIntervalMs);
    if (m_state != State::Cleaning && m_spinTimer) {
        killTimer(m_spinTimer);
        m_spinTimer = 0;
    }
    update();
}

QString SelectionChipView::text() const {
    switch (m_state) {
    case State::Idle:
        return tr("Clean up");
    case State::Cleaning:
        return tr("Cleaning");
    case State::Done:
        return tr("Cleaned");
    case State::Copied:
        return tr("Press Ctrl+V");
    }
    return {};
}

void SelectionChipView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QRectF area = capsule(QSizeF(size()));
    // Translating to the centre, scaling, then translating back grows the capsule about its centre
    // rather than its top-left corner.
    const qreal scale = m_hovered ? kHoverScale : 1.0;
    painter.translate(area.center());
    painter.scale(scale, scale);
    painter.translate(-area.center());
    CapsuleGlass::paint(painter, area);

    painter.setFont(labelFont());
    const QString label = text();
    const int textWidth = painter.fontMetrics().horizontalAdvance(label);
    // The row's width is 13 + 6 + the label's advance, and the row is centred in the capsule. For
    // example, a 60 px label gives a 79 px row starting 39.5 px left of centre.
    const qreal rowWidth = kSymbolSize + kSpacing + textWidth;
    const qreal left = area.center().x() - rowWidth / 2;
    const QRectF symbol(left, area.center().y() - kSymbolSize / 2.0, kSymbolSize, kSymbolSize);
    if (m_state == State::Cleaning) {
        painter.setPen(QPen(kForeground, 2, Qt::SolidLine, Qt::RoundCap));
        // Qt measures angles in sixteenths of a degree. The negative start moves the arc clockwise
        // as m_spinAngle grows, and the 270° span leaves a 90° gap.
        painter.drawArc(symbol.adjusted(1, 1, -1, -1), -m_spinAngle * 16, 270 * 16);
    } else {
        painter.drawPixmap(symbol.topLeft(), tinted(symbolName(m_state)));
    }
    painter.setPen(kForeground);
    painter.drawText(QRectF(symbol.right() + kSpacing, area.top(), textWidth + 2, area.height()),
                     Qt::AlignVCenter | Qt::AlignLeft, label);
}

void SelectionChipView::mouseReleaseEvent(QMouseEvent* event) {
    // The click counts only when the button comes up inside the widget, so pressing and then
    // dragging off does not click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

void SelectionChipView::enterEvent(QEnterEvent*) {
    m_hovered = true;
    update();
}

void SelectionChipView::leaveEvent(QEvent*) {
    m_hovered = false;
    update();
}

void SelectionChipView::timerEvent(QTimerEvent* event) {
    // Timers other than the spin timer are passed to QWidget.
    if (event->timerId() != m_spinTimer)
        return QWidget::timerEvent(event);
    m_spinAngle = (m_spinAngle + kSpinStep) % 360;
    update();
}
