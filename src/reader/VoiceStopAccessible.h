#pragma once

#include "looks/ReadOnlyAccessibleText.h"

#include <QAccessibleWidget>

class VoiceStop;

// A voice-picker stop as one accessible element: a spin box whose name,
// value and hint (as the description) come from the picker; increase and
// decrease move the stop's cursor right and left, and the grid also presses
// the voice under it. Its chips and cards are not exposed.
//
// The value is carried twice. The number is the cursor's place (the shown
// language among all, the voice among the shown ones), so that a screen
// reader hears of every move; the words ("American, 9 voices", the voice
// under the cursor) are the element's read-only text, which is what a screen
// reader says as a spin box's value: Qt's AT-SPI bridge has no value text of
// its own. GUI thread.
class VoiceStopAccessible : public QAccessibleWidget, public QAccessibleValueInterface, public ReadOnlyAccessibleText {
public:
    explicit VoiceStopAccessible(VoiceStop* stop);

    // Makes QAccessible build this interface for every VoiceStop; idempotent.
    static void install();

    QString text(QAccessible::Text t) const override;
    using ReadOnlyAccessibleText::text;
    QAccessible::State state() const override;
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    void* interface_cast(QAccessible::InterfaceType type) override;

    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;
    QStringList keyBindingsForAction(const QString& actionName) const override;

    // The cursor's place, from 0; setting it moves the cursor there one step
    // at a time, as that many increases or decreases would.
    QVariant currentValue() const override;
    void setCurrentValue(const QVariant& value) override;
    QVariant maximumValue() const override;
    QVariant minimumValue() const override;
    QVariant minimumStepSize() const override;

protected:
    // The value's words, to read.
    QString readOnlyText() const override;

private:
    VoiceStop* stop() const;
};
