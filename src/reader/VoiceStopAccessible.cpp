/*
 * Exposes each VoiceStop to Qt accessibility as one spin box whose texts, actions and value are
 * all read from, or sent to, the stop's VoicePicker, chosen by the stop's kind. install registers
 * a factory with QAccessible, which calls build for each object and gets an interface only for a
 * VoiceStop. Setting the value is done through repeated picker adjustments, so the picker's own
 * move rules (no wrap-around, range ends) decide where the cursor lands.
 */
#include "reader/VoiceStopAccessible.h"

#include "reader/VoicePicker.h"
#include "reader/VoiceStop.h"

#include <algorithm>

namespace {

// Answers nullptr for any object that is not a VoiceStop, so QAccessible goes on to its other
// factories and its default interfaces.
QAccessibleInterface* build(const QString&, QObject* object) {
    if (auto* stop = qobject_cast<VoiceStop*>(object))
        return new VoiceStopAccessible(stop);
    return nullptr;
}

} // namespace

VoiceStopAccessible::VoiceStopAccessible(VoiceStop* stop) : QAccessibleWidget(stop, QAccessible::SpinBox) {}

void VoiceStopAccessible::install() {
    // A function-local static is initialised once, so however often install runs, the factory is
    // registered a single time.
    static const bool installed = [] {
        QAccessible::installFactory(build);
        return true;
    }();
    Q_UNUSED(installed);
}

// The widget is always the VoiceStop passed to the constructor, so the downcast holds.
VoiceStop* VoiceStopAccessible::stop() const { return static_cast<VoiceStop*>(widget()); }

QString VoiceStopAccessible::text(QAccessible::Text t) const {
    const VoicePicker& picker = stop()->picker();
    const VoiceFocus kind = stop()->kind();
    switch (t) {
    case QAccessible::Name:
        return picker.stopLabel(kind);
    case QAccessible::Value:
        return picker.stopValue(kind);
    // Description and Help both give the picker's hint, so a screen reader finds it whichever one
    // it asks for.
    case QAccessible::Description:
    case QAccessible::Help:
        return picker.stopHint(kind);
    default:
        return QAccessibleWidget::text(t);
    }
}

QAccessible::State VoiceStopAccessible::state() const {
    QAccessible::State state = QAccessibleWidget::state();
    state.focusable = true;
    return state;
}

void* VoiceStopAccessible::interface_cast(QAccessible::InterfaceType type) {
    if (type == QAccessible::ValueInterface)
        return static_cast<QAccessibleValueInterface*>(this);
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

QStringList VoiceStopAccessible::actionNames() const {
    QStringList names = {increaseAction(), decreaseAction()};
    // Only the card grid can press a voice; putting press first makes it the first action listed.
    if (stop()->kind() == VoiceFocus::Voices)
        names.prepend(pressAction());
    return names;
}

void VoiceStopAccessible::doAction(const QString& actionName) {
    VoicePicker& picker = stop()->picker();
    const VoiceFocus kind = stop()->kind();
    // Unknown action names do nothing, and press on the chip row is ignored.
    if (actionName == increaseAction())
        picker.adjust(kind, MoveDirection::Right);
    else if (actionName == decreaseAction())
        picker.adjust(kind, MoveDirection::Left);
    else if (actionName == pressAction() && kind == VoiceFocus::Voices)
        picker.activateVoice();
}

QStringList VoiceStopAccessible::keyBindingsForAction(const QString& actionName) const {
    if (actionName == increaseAction())
        return {QStringLiteral("Right")};
    if (actionName == decreaseAction())
        return {QStringLiteral("Left")};
    if (actionName == pressAction() && stop()->kind() == VoiceFocus::Voices)
        return {QStringLiteral("Space"), QStringLiteral("Return")};
    return {};
}

QVariant VoiceStopAccessible::currentValue() const { return stop()->picker().stopPosition(stop()->kind()); }

void VoiceStopAccessible::setCurrentValue(const QVariant& value) {
    VoicePicker& picker = stop()->picker();
    const VoiceFocus kind = stop()->kind();
    // Clamps the target into 0 … length − 1; with no places the top is 0, not −1. Example: 9
    // voices and a requested 12 gives 8.
    const int target = std::clamp(value.toInt(), 0, std::max(picker.stopLength(kind) - 1, 0));
    // The direction is chosen once: from place 2 to target 5, three right adjustments; if the
    // target equals the place, the loop does not run.
    const MoveDirection direction = target > picker.stopPosition(kind) ? MoveDirection::Right : MoveDirection::Left;
    // Each step moves the place by one, and a step that cannot move ends the walk.
    for (int place = picker.stopPosition(kind); place != target;) {
        picker.adjust(kind, direction);
        const int next = picker.stopPosition(kind);
        if (next == place)
            return;
        place = next;
    }
}

QVariant VoiceStopAccessible::maximumValue() const {
    // The same floor at 0 as in setCurrentValue, so an empty stop reports a range of 0 to 0.
    return std::max(stop()->picker().stopLength(stop()->kind()) - 1, 0);
}

QVariant VoiceStopAccessible::minimumValue() const { return 0; }

QVariant VoiceStopAccessible::minimumStepSize() const { return 1; }

QString VoiceStopAccessible::readOnlyText() const { return text(QAccessible::Value); }
