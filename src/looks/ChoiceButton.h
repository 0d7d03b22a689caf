#pragma once

#include <QPushButton>

// A segment of a row of choices: a checkable push button, checked by the
// owner of the choice (through its ChoiceGroup), never by the click itself,
// and presented to a screen reader as a radio button (ChoiceAccessible). The
// row's style sheet draws it, so it draws the focus ring over that itself.
// GUI thread.
class ChoiceButton : public QPushButton {
    Q_OBJECT
public:
    static constexpr qreal kRingInset = 1;
    static constexpr qreal kRingRadius = 4;

    explicit ChoiceButton(const QString& text, QWidget* parent = nullptr);

protected:
    void nextCheckState() override;
    void paintEvent(QPaintEvent* event) override;
};
