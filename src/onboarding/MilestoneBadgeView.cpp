/*
 * Paints a milestone badge over a soft bloom, with embers rising from below the centre, and
 * animates its arrival. The column's text and halos are rendered on a WorkerPool thread into
 * images for the current device pixel ratio. paintColumn starts a new render when the ratio
 * changes and draws nothing until images arrive. arrive drives m_elapsed from 0 to animationLength
 * through one reusable animation, or jumps straight to the end when motion is reduced. paintEvent
 * derives the bloom's opacity and the column's scale from that elapsed time; while m_elapsed holds
 * nothing, the progress is 0 and neither bloom nor column is painted.
 */
#include "onboarding/MilestoneBadgeView.h"

#include "onboarding/BadgeColors.h"
#include "support/WorkerPool.h"

#include <QEasingCurve>
#include <QPainter>
#include <QRadialGradient>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace {

constexpr qreal kBloomInner = 4;
constexpr qreal kBloomOuter = 132;
constexpr qreal kStartScale = 0.88;
constexpr qreal kEmberSpacing = 15;
constexpr qreal kEmberStartDown = 52;
constexpr qreal kEmberRiseBase = 70;
constexpr qreal kEmberRiseStep = 18;
constexpr qreal kEmberStartOpacity = 0.95;

} // namespace

MilestoneBadgeView::MilestoneBadgeView(const QString& headline, std::optional<int> number, const QString& line,
                                       bool onDark, bool reduceMotion, QWidget* parent)
    : QWidget(parent), m_headline(headline), m_number(number), m_line(line), m_onDark(onDark),
      m_reduceMotion(reduceMotion) {
    setFixedSize(kSize);
    setAttribute(Qt::WA_TranslucentBackground);
    // Pointer events pass through to whatever lies beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(spokenLabel());
    makeColumn(devicePixelRatioF());
}

// The column is drawn with the application's fonts: a render under way ends
// before the view, so none outlives the application.
MilestoneBadgeView::~MilestoneBadgeView() { m_render.waitForFinished(); }

void MilestoneBadgeView::makeColumn(qreal ratio) {
    // Waits for any earlier render, so at most one runs and m_render refers to the newest.
    m_render.waitForFinished();
    m_columnRatio = ratio;
    const BadgeColumn::Content content{m_headline, m_number, m_line, m_onDark};
    // The content and ratio are captured by value, so the task reads none of the view's members
    // from the worker.
    m_render = WorkerPool::run([content, ratio] { return BadgeColumn::render(content, ratio); });
    m_render.then(this, [this, ratio](const BadgeColumn::Images& images) {
        // A column for a screen the badge has since left is dropped.
        if (ratio != m_columnRatio)
            return;
        m_column = images;
        update();
    });
}

QString MilestoneBadgeView::spokenLabel() const {
    QString label;
    if (m_number)
        label = QString::number(*m_number) + QLatin1Char(' ');
    // For example, number 3, headline "Days" and line "Keep going" read "3 Days. Keep going";
    // without a number, the headline comes first.
    return label + m_headline + QStringLiteral(". ") + m_line;
}

std::chrono::milliseconds MilestoneBadgeView::animationLength() {
    // The longer of two spans: the arrival twice over, or the time for the last ember to finish
    // its rise, since it starts kEmberStagger times (kEmbers - 1) late.
    return std::max(kArrival * 2, kEmberRise + kEmberStagger * (kEmbers - 1));
}

void MilestoneBadgeView::arrive() {
    if (m_reduceMotion) {
        setElapsed(animationLength());
        return;
    }
    setElapsed(std::chrono::milliseconds(0));
    // Made once and restarted on later calls, so each arrival replays from 0.
    if (!m_animation) {
        m_animation = new QVariantAnimation(this);
        m_animation->setStartValue(0);
        m_animation->setEndValue(static_cast<int>(animationLength().count()));
        m_animation->setDuration(static_cast<int>(animationLength().count()));
        connect(m_animation, &QVariantAnimation::valueChanged, this,
                [this](const QVariant& value) { setElapsed(std::chrono::milliseconds(value.toInt())); });
    }
    m_animation->start();
}

void MilestoneBadgeView::setElapsed(std::chrono::milliseconds elapsed) {
    m_elapsed = elapsed;
    update();
}

void MilestoneBadgeView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    qreal progress = 0;
    if (m_elapsed) {
        if (m_reduceMotion) {
            progress = 1;
        } else {
            // t runs from 0 to 1 over the first kArrival; after that, the progress stays at
            // exactly 1.
            const qreal t = std::min<qreal>(1, static_cast<qreal>(m_elapsed->count()) / kArrival.count());
            // An under-damped spring: overshoots a little, then settles at 1.
            progress = t >= 1 ? 1 : QEasingCurve(QEasingCurve::OutBack).valueForProgress(t);
        }
    }
    // The spring's overshoot above 1 shows in the scale only; opacity is capped at 1.
    const qreal opacity = std::clamp<qreal>(progress, 0, 1);
    paintBloom(painter, opacity);
    if (!m_reduceMotion)
        paintEmbers(painter);
    // The scale goes from 0.88 to 1 with progress: at 0.5 it is 0.88 + 0.12 * 0.5 = 0.94, and an
    // overshoot to 1.05 gives 1.006.
    paintColumn(painter, kStartScale + (1 - kStartScale) * progress, opacity);
}

void MilestoneBadgeView::paintBloom(QPainter& painter, qreal opacity) {
    if (opacity <= 0)
        return;
    const QPointF centre = QRectF(rect()).center();
    QRadialGradient gradient(centre, kBloomOuter);
    // Black behind a badge on dark and white on light, so the bloom darkens or lightens what lies
    // behind.
    const QColor base = m_onDark ? QColor(0, 0, 0) : QColor(255, 255, 255);
    auto at = [&](qreal alpha) {
        QColor c = base;
        c.setAlphaF(static_cast<float>(alpha));
        return c;
    };
    // The solid core ends at 4/132, about 0.03 of the radius; the middle stop sits halfway between
    // that and the edge, near 0.52.
    const qreal inner = kBloomInner / kBloomOuter;
    gradient.setColorAt(0, at(m_onDark ? 0.72 : 0.94));
    gradient.setColorAt(inner, at(m_onDark ? 0.72 : 0.94));
    gradient.setColorAt((inner + 1) / 2, at(m_onDark ? 0.4 : 0.55));
    gradient.setColorAt(1, at(0));
    painter.save();
    painter.setOpacity(opacity);
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    // Drawn in a centred rectangle 10 pixels shorter than the view, so the gradient fades fully
    // only at radius 132.
    const QSizeF frame(kSize.width(), kSize.height() - 10);
    painter.drawRect(QRectF(centre - QPointF(frame.width() / 2, frame.height() / 2), frame));
    painter.restore();
}

void MilestoneBadgeView::paintEmbers(QPainter& painter) {
    const QPointF centre = QRectF(rect()).center();
    const QEasingCurve ease(QEasingCurve::OutCubic);
    painter.save();
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < kEmbers; ++i) {
        qreal t = 0;
        if (m_elapsed) {
            // Each ember starts kEmberStagger after the one before it; before its start, t stays
            // 0.
            const auto local = *m_elapsed - kEmberStagger * i;
            t = std::clamp<qreal>(static_cast<qreal>(local.count()) / kEmberRise.count(), 0, 1);
        }
        const qreal k = ease.valueForProgress(t);
        const qreal startY = kEmberStartDown;
        // Embers start 52 pixels below the centre and end 70, 88, 106 or 124 above it, chosen by i
        // % 4.
        const qreal endY = -(kEmberRiseBase + kEmberRiseStep * (i % 4));
        const qreal y = startY + (endY - startY) * k;
        // Fades as it rises, from 0.95 at the start to 0 at the top.
        const qreal alpha = kEmberStartOpacity * (1 - k);
        if (alpha <= 0)
            continue;
        // Diameters cycle through 3, 4 and 5 pixels.
        const qreal diameter = (i % 3) + 3;
        QColor colour = BadgeColors::ember();
        colour.setAlphaF(static_cast<float>(alpha));
        painter.setBrush(colour);
        // Spaced 15 pixels apart, with ember 4 on the centre line.
        painter.drawEllipse(centre + QPointF((i - 4) * kEmberSpacing, y), diameter / 2, diameter / 2);
    }
    painter.restore();
}

void MilestoneBadgeView::paintColumn(QPainter& painter, qreal scale, qreal opacity) {
    if (opacity <= 0)
        return;
    // A screen with another pixel ratio drops the current images and starts a new render; the
    // column stays blank until the new images arrive.
    if (const qreal ratio = devicePixelRatioF(); ratio != m_columnRatio) {
        m_column.reset();
        makeColumn(ratio);
    }
    if (!m_column)
        return;
    painter.save();
    painter.setOpacity(opacity);
    const QPointF centre = QRectF(rect()).center();
    painter.translate(centre);
    painter.scale(scale, scale);
    painter.translate(-centre);
    // All three images are drawn from the top-left under the same scale: the wide halo first and
    // the column last, on top.
    painter.drawImage(QPointF(0, 0), m_column->wideHalo);
    painter.drawImage(QPointF(0, 0), m_column->tightHalo);
    painter.drawImage(QPointF(0, 0), m_column->column);
    painter.restore();
}
