#include "looks/ChoiceAccessible.h"

ChoiceAccessible::ChoiceAccessible(QAbstractButton* button) : QAccessibleWidget(button, QAccessible::RadioButton) {}

QAbstractButton* ChoiceAccessible::button() const { return static_cast<QAbstractButton*>(widget()); }

QString ChoiceAccessible::text(QAccessible::Text t) const {
    if (t == QAccessible::Name && button()->accessibleName().isEmpty())
        return button()->text();
    return QAccessibleWidget::text(t);
}

QAccessible::State ChoiceAccessible::state() const {
    QAccessible::State state = QAccessibleWidget::state();
    state.checkable = true;
    state.checked = button()->isChecked();
    state.pressed = button()->isDown();
    // Each choice is reached by the arrow keys, though only one is a Tab stop.
    state.focusable = true;
    return state;
}

QStringList ChoiceAccessible::actionNames() const {
    // The focus as the arrow keys bring it, to every choice of the group.
    QStringList names = {setFocusAction()};
    if (button()->isEnabled())
        names.prepend(toggleAction());
    return names;
}

void ChoiceAccessible::doAction(const QString& actionName) {
    if (actionName == toggleAction() || actionName == pressAction()) {
        if (button()->isEnabled())
            button()->click();
        return;
    }
    QAccessibleWidget::doAction(actionName);
}

QStringList ChoiceAccessible::keyBindingsForAction(const QString& actionName) const {
    if (actionName == toggleAction())
        return {QStringLiteral("Space")};
    return QAccessibleWidget::keyBindingsForAction(actionName);
}
