/*
 * Gives the Dashboard's rows one frame and one set of text helpers. The constructor puts a content
 * widget holding m_column inside a Surface that fills the card; rows add their lines to that
 * column. paintEvent draws the rounded fill and outline behind the surface unless the card is on
 * paper. The static helpers build fonts by pixel size and plain or wrapping labels, so rows and
 * the code that measures them make text alike.
 */
#include "mainwindow/DashboardCard.h"

#include "looks/Surface.h"
#include "looks/WrappingLabel.h"
#include "state/MainWindowPane.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// Opacity factors for faded: the tinted fill and outline, the neutral outline, and the neutral
// fill.
constexpr qreal kTintFill = 0.06;
constexpr qreal kTintStroke = 0.22;
constexpr qreal kPlainStroke = 0.06;
constexpr qreal kMaterialOpacity = 0.55;

} // namespace

QFont DashboardCard::font(int pixelSize, QFont::Weight weight) {
    QFont font;
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

QLabel* DashboardCard::plainLabel(const QString& text, const QFont& font, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(font);
    return label;
}

QLabel* DashboardCard::textLabel(QWidget* parent) {
    auto* label = new WrappingLabel(parent);
    label->setFont(font(kCallout));
    // The text can be selected by mouse and keyboard but not edited.
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return label;
}

QLabel* DashboardCard::makeText() {
    m_text = textLabel(this);
    return m_text;
}

int DashboardCard::textWidth(int width) const {
    // The column fills the surface, which fills the card, each inside its margins.
    for (const QWidget* inside = m_column->parentWidget(); inside; inside = inside->parentWidget()) {
        const QMargins own = inside->contentsMargins();
        width -= own.left() + own.right();
        if (const QLayout* layout = inside->layout()) {
            const QMargins around = layout->contentsMargins();
            width -= around.left() + around.right();
        }
        // The card's own margins count too; the walk stops after them.
        if (inside == this)
            break;
    }
    return width;
}

QColor DashboardCard::faded(QColor color, qreal opacity) {
    // Multiplies the current alpha instead of replacing it: a colour at alpha 0.5 faded by 0.22
    // ends at 0.11.
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

DashboardCard::DashboardCard(bool tinted, bool paper, Defaults& defaults, QWidget* parent)
    : QWidget(parent), m_tinted(tinted), m_paper(paper) {
    // Made without a parent and handed to the Surface, which sits in the card's own layout.
    auto* content = new QWidget;
    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(kRowSpacing);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new Surface(content, paper, true, defaults));
}

void DashboardCard::paintEvent(QPaintEvent*) {
    // On paper the card paints nothing of its own.
    if (m_paper)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset by half a pixel so the 1-pixel outline lands on whole pixels.
    const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fill;
    QColor stroke;
    if (m_tinted) {
        fill = faded(MainWindowPanes::kOrange, kTintFill);
        stroke = faded(MainWindowPanes::kOrange, kTintStroke);
    } else {
        fill = faded(palette().color(QPalette::Base), kMaterialOpacity);
        stroke = faded(palette().color(QPalette::WindowText), kPlainStroke);
    }
    painter.setPen(QPen(stroke, 1));
    painter.setBrush(fill);
    painter.drawRoundedRect(area, kCornerRadius, kCornerRadius);
}
