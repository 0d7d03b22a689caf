/*
 * A checkable picture tile that paints a caller-supplied scene inside a rounded frame, with a
 * symbol and label row beneath. Hover changes and check changes both go through targetScale and
 * animateTo. The picture's scale therefore eases towards 1.015 for a hovered, unchecked tile and
 * towards 1.0 otherwise, and the animation writes m_scale and repaints. The checked state comes
 * only from outside, because a click leaves it as it is. paintEvent reads that state for the
 * ring's width and colour, the symbol and the label's weight.
 */
#include "mainwindow/SampleTile.h"

#include "looks/ChoiceAccessible.h"
#include "looks/FocusRing.h"
#include "looks/TextColours.h"
#include "looks/TintedSymbol.h"

#include <QEnterEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace {

// The symbol is drawn at qRound of this, 11 pixels square.
constexpr qreal kSymbolSize = 10.5;
constexpr int kLabelSpacing = 4;
constexpr qreal kLabelSize = 11.5;

} // namespace

SampleTile::SampleTile(const QString& label, int height, SampleScene scene, QWidget* parent)
    : QAbstractButton(parent), m_height(height), m_scene(std::move(scene)), m_animation(new QVariantAnimation(this)) {
    // Before the text: setting it may already build the accessible interface.
    ChoiceAccessible::install<SampleTile>();
    setText(label);
    setCheckable(true);
    // Tab focus only, so a click does not move the keyboard's focus to the tile.
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    // Takes whatever width it is given; its height stays fixed at the picture, gap and label.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_animation->setDuration(int(kHoverAnimation.count()));
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    // Each animation step becomes the scale paintEvent draws at.
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_scale = value.toReal();
        update();
    });
}

// Runs whenever the owner checks or unchecks the tile, so a hovered tile that becomes selected
// eases back to full size.
void SampleTile::checkStateSet() {
    QAbstractButton::checkStateSet();
    animateTo(targetScale());
}

void SampleTile::setScene(SampleScene scene) {
    m_scene = std::move(scene);
    update();
}

qreal SampleTile::targetScale() const { return m_hovering && !isChecked() ? kHoverScale : 1.0; }

QSize SampleTile::sizeHint() const { return {kMinimumWidth, m_height + kSpacing + kLabelHeight}; }

QSize SampleTile::minimumSizeHint() const { return {60, m_height + kSpacing + kLabelHeight}; }

void SampleTile::nextCheckState() {
    // The owner decides the selection from the stored value.
}

void SampleTile::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    setHovering(true);
}

void SampleTile::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    setHovering(false);
}

// A repeat of the same state changes nothing and restarts no animation.
void SampleTile::setHovering(bool hovering) {
    if (hovering == m_hovering)
        return;
    m_hovering = hovering;
    animateTo(targetScale());
}

// Starts from the current scale, not the last target, so leaving halfway, at about 1.007, eases
// back from there. When the scale is already at the target, the stopped animation stays stopped.
void SampleTile::animateTo(qreal scale) {
    m_animation->stop();
    if (qFuzzyCompare(scale, m_scale))
        return;
    m_animation->setStartValue(m_scale);
    m_animation->setEndValue(scale);
    m_animation->start();
}

void SampleTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& colors = palette();
    // The half-pixel inset puts 1-pixel strokes on pixel centres. The picture takes the top
    // m_height pixels and the label row takes the rest.
    const QRectF sample(0.5, 0.5, width() - 1.0, m_height - 1.0);

    painter.save();
    const QPointF centre = sample.center();
    // Scales about the picture's centre, so growing to 1.015 spreads evenly on all sides.
    painter.translate(centre);
    painter.scale(m_scale, m_scale);
    painter.translate(-centre);
    QPainterPath shape;
    shape.addRoundedRect(sample, kRadius, kRadius);
    painter.save();
    // The scene is clipped to the rounded frame. The inner save/restore drops the clip before the
    // ring is stroked.
    painter.setClipPath(shape);
    if (m_scene)
        m_scene(painter, sample, colors);
    painter.restore();
    // The ring, stroked inside the border.
    const qreal line = isChecked() ? 2.0 : 1.0;
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(isChecked() ? colors.color(QPalette::Highlight) : SampleScenes::primary(colors, 0.10), line));
    // Insetting by half the pen keeps the stroke within the frame: when checked, a 2-pixel pen is
    // inset 1 pixel with a radius of 10.
    const QRectF ring = sample.adjusted(line / 2, line / 2, -line / 2, -line / 2);
    painter.drawRoundedRect(ring, kRadius - line / 2, kRadius - line / 2);
    // The focus ring, just inside the selection's.
    if (FocusRing::shows(*this))
        FocusRing::paintOnPicture(painter, sample.adjusted(kRingInset, kRingInset, -kRingInset, -kRingInset),
                                  kRadius - kRingInset, colors);
    painter.restore();

    // The label row, centred under the picture.
    const QFont font = SampleScenes::font(kLabelSize, isChecked() ? QFont::DemiBold : QFont::Normal);
    const int textWidth = QFontMetrics(font).horizontalAdvance(text());
    const int symbol = qRound(kSymbolSize);
    const int rowWidth = symbol + kLabelSpacing + textWidth;
    const int top = m_height + kSpacing;
    // Centres symbol, gap and text as one row; for example, width 110 and text 60 give a row of
    // 11+4+60=75 and x=17. A row wider than the tile starts at 0, and the text is cut at the right
    // edge.
    int x = std::max(0, (width() - rowWidth) / 2);
    const QColor symbolColor =
        isChecked() ? colors.color(QPalette::Highlight) : SampleScenes::primary(colors, 0.5 * 0.55);
    const QPixmap mark =
        TintedSymbol::pixmap(isChecked() ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"), symbol,
                             symbolColor, devicePixelRatioF());
    // Centres the symbol in the label height: (16 - 11) / 2 = 2.5 pixels below the row's top.
    painter.drawPixmap(QPointF(x, top + (kLabelHeight - symbol) / 2.0), mark);
    x += symbol + kLabelSpacing;
    painter.setFont(font);
    painter.setPen(isChecked() ? colors.color(QPalette::WindowText)
                               : SampleScenes::primary(colors, TextColours::kSecondary));
    painter.drawText(QRect(x, top, width() - x, kLabelHeight), Qt::AlignLeft | Qt::AlignVCenter, text());
}
