/*
 * Draws every primitive through the base style, then, for check box indicators under Fusion alone,
 * strokes a one-pixel edge over them in a colour mixed from the palette's text and window colours.
 * checkBoxEdge gives that same colour for any palette.
 */
#include "looks/ControlStyle.h"

#include <QPainter>
#include <QStyleOption>

namespace {

const QString kRestyled = QStringLiteral("fusion");

double mix(double text, double window) { return window + ControlStyle::kEdgeShare * (text - window); }

} // namespace

QColor ControlStyle::checkBoxEdge(const QPalette& palette) {
    const QColor text = palette.color(QPalette::WindowText);
    const QColor window = palette.color(QPalette::Window);
    return QColor::fromRgbF(float(mix(text.redF(), window.redF())), float(mix(text.greenF(), window.greenF())),
                            float(mix(text.blueF(), window.blueF())));
}

void ControlStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                 const QWidget* widget) const {
    QProxyStyle::drawPrimitive(element, option, painter, widget);
    // Any base style other than Fusion, whatever the case of its name, keeps only its own drawing.
    if (element != PE_IndicatorCheckBox || baseStyle()->name().compare(kRestyled, Qt::CaseInsensitive) != 0)
        return;
    // The keyboard's focus keeps the desktop style's own highlighted edge.
    if (option->state.testFlag(State_HasFocus) && option->state.testFlag(State_KeyboardFocusChange))
        return;
    // The edge over the one the desktop style drew, on the same pixels.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    // The half-pixel shift centres the one-pixel pen on whole pixels, and the rect shrinks by one
    // so the right and bottom edges stay inside option->rect.
    painter->translate(0.5, 0.5);
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(checkBoxEdge(option->palette), 1));
    painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
    painter->restore();
}
