/*
 * Finds readability problems in a widget tree: text taller than the widget showing it, text with
 * too little contrast against what was painted under it, and symbol names that had no icon. For
 * contrast, the root is rendered onto a device whose engine replays every drawing call onto an
 * image through an ordinary QPainter and, just before each text item, records its visible region,
 * colour, size and a copy of the pixels beneath. `checkContrast` then drops shadows, halos and
 * disabled controls and compares a low percentile of per-pixel contrast with the needed ratio.
 * Missing icons are gathered from warnings by a message handler that `watchSymbols` installs.
 * `problems` gathers all three kinds, and `expectReadable` turns them into a gtest expectation.
 */
#include "support/RenderCheck.h"

#include <QAbstractButton>
#include <QColor>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMutex>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <vector>

namespace {

// Least contrast ratios for text below kLargePixels and for text at or above it.
constexpr double kNormalText = 4.5;
constexpr double kLargeText = 3.0;
// 18 pt at the 96 dots per inch a render is made at.
constexpr qreal kLargePixels = 24;
// The share of a text's background that may fall short before the text does:
// the descent of a line may dip into a neighbour's border.
constexpr double kStrayShare = 0.1;
// How far a text's shadow or halo lies from it.
constexpr int kShadowReach = 3;

// One run of text as the painting drew it, in the render's pixels, with the
// pixels that were there just before it was drawn.
struct DrawnText {
    QString text;
    // Text box after the transform, intersected with the painter clip, the system clip and the
    // canvas.
    QRegion visible;
    // Pen colour with the painter's opacity folded into its alpha.
    QColor colour;
    // Font height in render pixels after the vertical scale.
    qreal pixels = 0;
    // Canvas copied over the bounding rect of `visible`; a canvas point p is read at p - behindAt.
    QImage behind;
    QPoint behindAt;
};

// A paint engine that draws onto a canvas through an ordinary painter and,
// before each text, keeps the pixels under it: whatever was painted first
// (a plate, a text's own halo) is what the text is read against.
class TextNotingEngine : public QPaintEngine {
public:
    // Claiming every feature makes the painter hand each operation here as asked instead of
    // emulating it with simpler calls.
    explicit TextNotingEngine(QImage& canvas) : QPaintEngine(AllFeatures), m_canvas(canvas) {}
    ~TextNotingEngine() override { finish(); }

    void finish() {
        if (m_painter.isActive())
            m_painter.end();
    }
    const std::vector<DrawnText>& texts() const { return m_texts; }

    // The inner painter opens on the first begin and stays active through every outer begin and
    // end, so every widget of one render lands on the same canvas; only `finish` ends it.
    bool begin(QPaintDevice*) override {
        if (!m_painter.isActive())
            m_painter.begin(&m_canvas);
        return true;
    }
    bool end() override { return true; }
    Type type() const override { return User; }

    // Copies each changed part of the outer painter's state onto the inner one; the transform goes
    // first because the clip that comes with it is expressed in its coordinates.
    void updateState(const QPaintEngineState& state) override {
        const DirtyFlags dirty = state.state();
        // A clip is given in the coordinates of the transform that comes with it.
        if (dirty & DirtyTransform)
            m_painter.setTransform(state.transform());
        if (dirty & DirtyPen)
            m_painter.setPen(state.pen());
        if (dirty & DirtyBrush)
            m_painter.setBrush(state.brush());
        if (dirty & DirtyBrushOrigin)
            m_painter.setBrushOrigin(state.brushOrigin());
        if (dirty & DirtyBackground)
            m_painter.setBackground(state.backgroundBrush());
        if (dirty & DirtyBackgroundMode)
            m_painter.setBackgroundMode(state.backgroundMode());
        if (dirty & DirtyFont)
            m_painter.setFont(state.font());
        if (dirty & DirtyHints) {
            // Every hint is cleared before the state's own are set, so a hint the state dropped
            // does not stay on.
            m_painter.setRenderHints(QPainter::RenderHints(0xff), false);
            m_painter.setRenderHints(state.renderHints(), true);
        }
        if (dirty & DirtyCompositionMode)
            m_painter.setCompositionMode(state.compositionMode());
        if (dirty & DirtyOpacity)
            m_painter.setOpacity(state.opacity());
        if (dirty & DirtyClipPath)
            m_painter.setClipPath(state.clipPath(), state.clipOperation());
        if (dirty & DirtyClipRegion)
            m_painter.setClipRegion(state.clipRegion(), state.clipOperation());
        if (dirty & DirtyClipEnabled)
            m_painter.setClipping(state.isClipEnabled());
    }

    void drawPath(const QPainterPath& path) override {
        // Each drawing runs under `Clipped`, which confines it to the widget being painted for as
        // long as the guard lives.
        Clipped clipped(*this);
        m_painter.drawPath(path);
    }
    void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override {
        Clipped clipped(*this);
        switch (mode) {
        case PolylineMode:
            m_painter.drawPolyline(points, count);
            break;
        case ConvexMode:
            m_painter.drawConvexPolygon(points, count);
            break;
        case OddEvenMode:
            m_painter.drawPolygon(points, count, Qt::OddEvenFill);
            break;
        case WindingMode:
            m_painter.drawPolygon(points, count, Qt::WindingFill);
            break;
        }
    }
    void drawPixmap(const QRectF& target, const QPixmap& pixmap, const QRectF& source) override {
        Clipped clipped(*this);
        m_painter.drawPixmap(target, pixmap, source);
    }
    void drawTiledPixmap(const QRectF& target, const QPixmap& pixmap, const QPointF& offset) override {
        Clipped clipped(*this);
        m_painter.drawTiledPixmap(target, pixmap, offset);
    }
    void drawImage(const QRectF& target, const QImage& image, const QRectF& source,
                   Qt::ImageConversionFlags flags) override {
        Clipped clipped(*this);
        m_painter.drawImage(target, image, source, flags);
    }

    // Text drawn with no pen is skipped as invisible. The box runs from ascent above the baseline
    // origin to descent below it, and the record is taken before drawing, so `behind` holds only
    // what was painted earlier.
    void drawTextItem(const QPointF& origin, const QTextItem& item) override {
        if (m_painter.pen().style() == Qt::NoPen)
            return;
        DrawnText drawn;
        drawn.text = item.text();
        const QTransform& transform = m_painter.transform();
        const QRectF box = transform.mapRect(
            QRectF(origin.x(), origin.y() - item.ascent(), item.width(), item.ascent() + item.descent()));
        QRegion visible(box.toAlignedRect());
        if (m_painter.hasClipping())
            visible &= transform.map(m_painter.clipRegion());
        if (!systemClip().isEmpty())
            visible &= systemClip();
        drawn.visible = visible & m_canvas.rect();
        drawn.colour = m_painter.pen().color();
        // A black pen at full alpha under opacity 0.5 is noted with alpha 0.5.
        drawn.colour.setAlphaF(drawn.colour.alphaF() * m_painter.opacity());
        const QFont font = item.font();
        // A point-sized font is converted at 96 dpi, so 12 pt is 16 px; a vertical scale of 2 then
        // makes it 32 px, which counts as large text.
        const qreal pixels = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * 96.0 / 72.0;
        drawn.pixels = pixels * std::abs(transform.m22());
        drawn.behindAt = drawn.visible.boundingRect().topLeft();
        drawn.behind = m_canvas.copy(drawn.visible.boundingRect());
        m_texts.push_back(drawn);
        Clipped clipped(*this);
        m_painter.drawTextItem(origin, item);
    }

private:
    // Keeps a drawing inside the widget being painted, as the screen would.
    class Clipped {
    public:
        // With a system clip the painter is saved and the clip, given in device coordinates, is
        // intersected under an identity transform before the transform comes back; without one
        // nothing changes and nothing is restored.
        explicit Clipped(TextNotingEngine& engine) : m_painter(engine.m_painter) {
            const QRegion system = engine.systemClip();
            m_active = !system.isEmpty();
            if (!m_active)
                return;
            m_painter.save();
            const QTransform transform = m_painter.transform();
            m_painter.resetTransform();
            m_painter.setClipRegion(system, Qt::IntersectClip);
            m_painter.setTransform(transform);
        }
        ~Clipped() {
            if (m_active)
                m_painter.restore();
        }

    private:
        QPainter& m_painter;
        bool m_active = false;
    };

    QImage& m_canvas;
    QPainter m_painter;
    std::vector<DrawnText> m_texts;
};

// A device a widget renders into through the engine above.
class NotingDevice : public QPaintDevice {
public:
    explicit NotingDevice(QSize size) : m_canvas(size, QImage::Format_ARGB32_Premultiplied), m_engine(m_canvas) {
        // Unpainted pixels keep alpha 0, which `worstContrast` then tries over both a white and a
        // black desktop.
        m_canvas.fill(Qt::transparent);
    }
    ~NotingDevice() override { m_engine.finish(); }

    QPaintEngine* paintEngine() const override { return const_cast<TextNotingEngine*>(&m_engine); }
    // The inner painter is ended first so every drawing has reached the canvas before the records
    // are read.
    const std::vector<DrawnText>& texts() {
        m_engine.finish();
        return m_engine.texts();
    }

protected:
    // A fixed 96 dpi with ratio 1, so a 960 px wide canvas reports 254 mm.
    int metric(PaintDeviceMetric metric) const override {
        switch (metric) {
        case PdmWidth:
            return m_canvas.width();
        case PdmHeight:
            return m_canvas.height();
        case PdmWidthMM:
            return qRound(m_canvas.width() * 25.4 / 96);
        case PdmHeightMM:
            return qRound(m_canvas.height() * 25.4 / 96);
        case PdmNumColors:
            return 0;
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        }
        return 0;
    }

private:
    QImage m_canvas;
    TextNotingEngine m_engine;
};

// Turns an sRGB channel in 0..1 into linear light.
double channel(double value) { return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4); }

double luminance(const QColor& colour) {
    // Weighted sum of linear channels: 1 for white, 0 for black.
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
}

// `top` with its alpha laid over the opaque `bottom`.
QColor over(const QColor& top, const QColor& bottom) {
    // Black at alpha 0.5 over white gives mid grey; the result is always opaque.
    const double a = top.alphaF();
    return QColor::fromRgbF(float(top.redF() * a + bottom.redF() * (1 - a)),
                            float(top.greenF() * a + bottom.greenF() * (1 - a)),
                            float(top.blueF() * a + bottom.blueF() * (1 - a)));
}

bool hasLetterOrDigit(const QString& text) {
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.isLetterOrNumber(); });
}

QString shortened(const QString& text) {
    const QString line = text.simplified();
    // Whitespace is collapsed, and a line over 48 characters keeps 47 plus an ellipsis.
    return line.size() > 48 ? line.left(47) + QChar(0x2026) : line;
}

QString describe(const QWidget* widget) {
    if (!widget)
        return QStringLiteral("(no widget)");
    QString name = QString::fromLatin1(widget->metaObject()->className());
    if (!widget->objectName().isEmpty())
        name += QLatin1Char('#') + widget->objectName();
    return name;
}

// The worst contrast `text` keeps over all but the stray share of its background.
std::optional<double> worstContrast(const DrawnText& text) {
    // Each visible pixel yields one ratio: an opaque background is judged as it stands, a
    // translucent one over white and over black, keeping the worse; 21 is the highest ratio two
    // colours can have.
    std::vector<double> ratios;
    for (const QRect& rect : text.visible) {
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x) {
                const QColor pixel = text.behind.pixelColor(QPoint(x, y) - text.behindAt);
                double worst = 21;
                for (const QColor& desktop : {QColor(Qt::white), QColor(Qt::black)}) {
                    const QColor behind = over(pixel, desktop);
                    worst = std::min(worst, RenderCheck::contrast(over(text.colour, behind), behind));
                    if (pixel.alpha() == 255)
                        break;
                }
                ratios.push_back(worst);
            }
    }
    if (ratios.empty())
        return std::nullopt;
    // The element at index size × 0.1 after partial sorting leaves out the lowest tenth: with 200
    // pixels, the 21st lowest ratio is returned.
    const auto stray = ratios.begin() + std::ptrdiff_t(double(ratios.size()) * kStrayShare);
    std::nth_element(ratios.begin(), stray, ratios.end());
    return *stray;
}

// Whether `text` is the shadow or halo of a text drawn after it: the same
// words a pixel or two away.
bool isShadowOf(const DrawnText& text, const DrawnText& later) {
    // Same words, with bounding top-left corners at most kShadowReach pixels apart on each axis.
    if (later.text != text.text)
        return false;
    const QRect a = text.visible.boundingRect(), b = later.visible.boundingRect();
    return std::abs(a.x() - b.x()) <= kShadowReach && std::abs(a.y() - b.y()) <= kShadowReach;
}

void checkContrast(QWidget& root, QStringList& problems) {
    NotingDevice device(root.size());
    // Window background and children are drawn so that texts are read against the plates under
    // them.
    root.render(&device, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    const std::vector<DrawnText>& texts = device.texts();
    for (auto it = texts.cbegin(); it != texts.cend(); ++it) {
        const DrawnText& text = *it;
        if (!hasLetterOrDigit(text.text) || text.colour.alpha() == 0 || text.visible.isEmpty())
            continue;
        // The earlier of two matching texts is taken as the shadow and skipped; the later one is
        // judged against pixels that include it.
        if (std::any_of(std::next(it), texts.cend(), [&](const DrawnText& later) { return isShadowOf(text, later); }))
            continue;
        const QRect box = text.visible.boundingRect();
        // A control that cannot be used has no contrast to keep (WCAG's inactive components).
        const QWidget* owner = root.childAt(box.center());
        if (owner && !owner->isEnabled())
            continue;
        const std::optional<double> ratio = worstContrast(text);
        const double needed = text.pixels >= kLargePixels ? kLargeText : kNormalText;
        if (!ratio || *ratio >= needed)
            continue;
        // The colour reported is the single pixel at the box centre, not the pixel that gave the
        // ratio.
        const QColor behind = text.behind.pixelColor(box.center() - text.behindAt);
        problems << QStringLiteral("low contrast %1:1 (needs %2:1): \"%3\" in %4 at (%5,%6), %7 over %8")
                        .arg(*ratio, 0, 'f', 2)
                        .arg(needed, 0, 'f', 1)
                        .arg(shortened(text.text), describe(owner))
                        .arg(box.x())
                        .arg(box.y())
                        .arg(text.colour.name(QColor::HexArgb), behind.name(QColor::HexArgb));
    }
}

// The height a text widget's text needs at its width, or none for a widget
// that shows no text.
std::optional<int> neededHeight(const QWidget& widget) {
    // Labels need their height at their current width; buttons and line edits need one line of
    // their font; empty labels and buttons need nothing, while an empty line edit is still
    // checked.
    if (const auto* label = qobject_cast<const QLabel*>(&widget)) {
        if (label->text().isEmpty())
            return std::nullopt;
        return label->heightForWidth(label->width());
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(&widget)) {
        if (button->text().isEmpty())
            return std::nullopt;
        return button->fontMetrics().height();
    }
    if (const auto* edit = qobject_cast<const QLineEdit*>(&widget))
        return edit->fontMetrics().height();
    return std::nullopt;
}

QString shownText(const QWidget& widget) {
    if (const auto* label = qobject_cast<const QLabel*>(&widget))
        return label->text();
    if (const auto* button = qobject_cast<const QAbstractButton*>(&widget))
        return button->text();
    if (const auto* edit = qobject_cast<const QLineEdit*>(&widget))
        return edit->text().isEmpty() ? edit->placeholderText() : edit->text();
    return {};
}

void checkHeights(QWidget& root, QStringList& problems) {
    QList<QWidget*> widgets = root.findChildren<QWidget*>();
    // The root is checked too, and always counted as visible; descendants only when visible
    // relative to the root.
    widgets.prepend(&root);
    for (QWidget* widget : widgets) {
        if (widget != &root && !widget->isVisibleTo(&root))
            continue;
        const std::optional<int> needed = neededHeight(*widget);
        if (!needed || *needed <= widget->height())
            continue;
        const QPoint at = widget->mapTo(&root, QPoint(0, 0));
        problems << QStringLiteral("clipped text: %1 \"%2\" at (%3,%4) is %5 px high, its text needs %6 at width %7")
                        .arg(describe(widget), shortened(shownText(*widget)))
                        .arg(at.x())
                        .arg(at.y())
                        .arg(widget->height())
                        .arg(*needed)
                        .arg(widget->width());
    }
}

// Guards the list of missing names, since the message handler can run on any thread.
QMutex symbolsLock;
QStringList& missing() {
    static QStringList names;
    return names;
}
QtMessageHandler previousHandler = nullptr;

// Symbols warns with this text and the name when it has no icon for a name.
const QString kNoIcon = QStringLiteral("no icon for symbol ");

// Notes each distinct name once, such as "foo" from "no icon for symbol foo", and passes every
// message on to the handler it replaced so normal output goes on.
void noteMissingSymbols(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtWarningMsg && message.startsWith(kNoIcon)) {
        QMutexLocker lock(&symbolsLock);
        const QString name = message.mid(kNoIcon.size());
        if (!missing().contains(name))
            missing() << name;
    }
    if (previousHandler)
        previousHandler(type, context, message);
}

} // namespace

namespace RenderCheck {

double contrast(const QColor& a, const QColor& b) {
    const double first = luminance(a), second = luminance(b);
    // Lighter over darker, each plus 0.05, so the order of arguments does not matter: white
    // against black gives 1.05 / 0.05 = 21, and equal colours give 1.
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

// Walks right from `from` by at most `reach` pixels, stopping at the image's edge; the first pixel
// that differs by more than kShade in any channel gives its contrast with the starting pixel, and
// 1 is returned when none does.
double edgeContrast(const QImage& image, const QPoint& from, int reach) {
    // Channels within this much of the ground's are the ground, smoothed.
    constexpr int kShade = 8;
    const QColor ground = image.pixelColor(from);
    for (int x = from.x() + 1; x <= from.x() + reach && x < image.width(); ++x) {
        const QColor colour = image.pixelColor(x, from.y());
        if (std::abs(colour.red() - ground.red()) > kShade || std::abs(colour.green() - ground.green()) > kShade
            || std::abs(colour.blue() - ground.blue()) > kShade)
            return contrast(colour, ground);
    }
    return 1;
}

QStringList missingSymbols() {
    QMutexLocker lock(&symbolsLock);
    return missing();
}

// Only warnings logged after this call are noted, and names are never cleared, so later reports
// include every name seen so far.
void watchSymbols() { previousHandler = qInstallMessageHandler(noteMissingSymbols); }

QStringList problems(QWidget& root) {
    QStringList found;
    // Heights come first, then contrast, then missing symbols, each in its own wording.
    checkHeights(root, found);
    checkContrast(root, found);
    for (const QString& name : missingSymbols())
        found << QStringLiteral("no icon for the symbol \"%1\"").arg(name);
    return found;
}

void expectReadable(QWidget& root, const QString& name) {
    const QStringList found = problems(root);
    // A non-fatal expectation: the test goes on, and the failure lists each problem on its own
    // indented line under `name`.
    EXPECT_TRUE(found.isEmpty()) << name.toStdString() << ":\n  " << found.join(QStringLiteral("\n  ")).toStdString();
}

} // namespace RenderCheck
