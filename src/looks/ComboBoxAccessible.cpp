/*
 * Builds, through a factory installed once, an accessible interface for each QComboBox, whose
 * name, value and read-only text come from the current item or, when the box is editable, from its
 * line edit. The children are the popup view at index 0 and, only when editable, the line edit at
 * 1; child, indexOfChild, childAt and focusChild all keep to that numbering. The text interface is
 * offered only for a box that is not editable, which leaves an editable box's text to its field.
 */
#include "looks/ComboBoxAccessible.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>

namespace {

// Returns null for any other object, so other factories and Qt's own interfaces still get their
// turn.
QAccessibleInterface* build(const QString&, QObject* object) {
    if (auto* combo = qobject_cast<QComboBox*>(object))
        return new ComboBoxAccessible(combo);
    return nullptr;
}

} // namespace

ComboBoxAccessible::ComboBoxAccessible(QComboBox* combo) : QAccessibleWidget(combo, QAccessible::ComboBox) {}

void ComboBoxAccessible::install() {
    // The static initialiser runs once per process, however often install() is called.
    static const bool installed = [] {
        QAccessible::installFactory(build);
        return true;
    }();
    Q_UNUSED(installed);
}

QComboBox* ComboBoxAccessible::combo() const { return static_cast<QComboBox*>(widget()); }

QString ComboBoxAccessible::readOnlyText() const {
    // An editable box reads its field, so typed text that matches no item is read too.
    return combo()->isEditable() ? combo()->lineEdit()->text() : combo()->currentText();
}

void* ComboBoxAccessible::interface_cast(QAccessible::InterfaceType t) {
    // An editable combo box's text is its field's.
    if (t == QAccessible::TextInterface)
        return combo()->isEditable() ? nullptr : static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(t);
}

QString ComboBoxAccessible::text(QAccessible::Text t) const {
    switch (t) {
    case QAccessible::Name:
        // An empty accessible name falls back to the item: an unnamed box showing "Large" is named
        // "Large".
        return combo()->accessibleName().isEmpty() ? readOnlyText() : combo()->accessibleName();
    case QAccessible::Value:
        return readOnlyText();
    default:
        return QAccessibleWidget::text(t);
    }
}

// The count follows editability: 1 for the list alone, 2 with the field.
int ComboBoxAccessible::childCount() const { return combo()->isEditable() ? 2 : 1; }

QAccessibleInterface* ComboBoxAccessible::child(int index) const {
    if (index == 0)
        return QAccessible::queryAccessibleInterface(combo()->view());
    if (index == 1 && combo()->isEditable())
        return QAccessible::queryAccessibleInterface(combo()->lineEdit());
    return nullptr;
}

int ComboBoxAccessible::indexOfChild(const QAccessibleInterface* child) const {
    if (child->object() == combo()->view())
        return 0;
    if (combo()->isEditable() && child->object() == combo()->lineEdit())
        return 1;
    return -1;
}

QAccessibleInterface* ComboBoxAccessible::childAt(int x, int y) const {
    QLineEdit* field = combo()->isEditable() ? combo()->lineEdit() : nullptr;
    // The x and y are global, so the point is mapped into the field before the test; a point
    // anywhere else gives null.
    if (field && field->rect().contains(field->mapFromGlobal(QPoint(x, y))))
        return child(1);
    return nullptr;
}

QAccessibleInterface* ComboBoxAccessible::focusChild() const {
    // An editable combo box is its field's focus proxy: the field has the focus.
    return combo()->isEditable() ? child(1) : nullptr;
}

QStringList ComboBoxAccessible::actionNames() const { return {showMenuAction(), pressAction()}; }

void ComboBoxAccessible::doAction(const QString& actionName) {
    if (actionName != showMenuAction() && actionName != pressAction())
        return;
    // One action serves both ways: it closes the list while it shows and opens it otherwise.
    if (combo()->view()->isVisible())
        combo()->hidePopup();
    else
        combo()->showPopup();
}

QStringList ComboBoxAccessible::keyBindingsForAction(const QString&) const { return {}; }
