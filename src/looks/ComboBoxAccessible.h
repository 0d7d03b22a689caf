#pragma once

#include "looks/ReadOnlyAccessibleText.h"

#include <QAccessibleWidget>

class QComboBox;

// A combo box as a screen reader meets it, named by what it sets. Qt's own
// interface names a combo box on Linux by its current item, whatever
// accessible name it was given, since the desktop's interface has no other
// place for the item's text; this one takes the given name (the label beside
// it), and offers the current item as the value and as the box's read-only
// text, where screen readers read what a combo box shows. Only a combo box
// without a name is named by its item. The rest is as Qt's: the list (and the
// field of an editable one, which holds the text) as children, an action that
// opens or closes the list. GUI thread.
class ComboBoxAccessible : public QAccessibleWidget, public ReadOnlyAccessibleText {
public:
    explicit ComboBoxAccessible(QComboBox* combo);

    // Makes QAccessible build this interface for every combo box; idempotent.
    // A combo box made before keeps Qt's.
    static void install();

    void* interface_cast(QAccessible::InterfaceType t) override;
    QString text(QAccessible::Text t) const override;
    using ReadOnlyAccessibleText::text;
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* focusChild() const override;

    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;
    QStringList keyBindingsForAction(const QString& actionName) const override;

protected:
    // The current item, the box's read-only text.
    QString readOnlyText() const override;

private:
    QComboBox* combo() const;
};
