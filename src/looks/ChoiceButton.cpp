#include "looks/ChoiceButton.h"

#include "looks/ChoiceAccessible.h"
#include "looks/FocusRing.h"

#include <QPainter>

ChoiceButton::ChoiceButton(const QString& text, QWidget* parent) : QPushButton(parent) {
    // Before the text: setting it may already build the accessible interface.
    ChoiceAccessible::install<ChoiceButton>();
    setText(text);
    setCheckable(true);
    setAutoDefault(false);
}

void ChoiceButton::nextCheckState() {
    // The owner checks the choice it stores.
}

void ChoiceButton::paintEvent(QPaintEvent* event) {
    QPushButton::paintEvent(event);
    if (!FocusRing::shows(*this))
        return;
    QPainter painter(this);
    FocusRing::paint(painter, QRectF(rect()).adjusted(kRingInset, kRingInset, -kRingInset, -kRingInset), kRingRadius,
                     palette(), isChecked());
}
