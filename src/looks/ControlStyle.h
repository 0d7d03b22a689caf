#pragma once

#include <QProxyStyle>

class QPalette;

// The desktop style with check boxes whose edge stands out from the page in
// either look. The desktop style (Fusion) draws a box's edge a shade darker
// than the window: in the dark look that is nearly the black of the box
// itself, and in neither look does it reach the 3 : 1 a control's edge needs
// against what it sits on (WCAG 2). Here the edge is the text colour mixed
// into the window colour, which keeps 3 : 1 against the window, the section
// cards and the box's own fill in both looks. Any other style is left as it
// draws. It wraps the application's style of the moment. GUI thread.
class ControlStyle : public QProxyStyle {
    Q_OBJECT
public:
    // The text colour's share of the edge.
    static constexpr double kEdgeShare = 0.55;

    // The colour of a check box's edge in `palette` (its current group).
    static QColor checkBoxEdge(const QPalette& palette);

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
};
