#pragma once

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
class ComboBoxAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit ComboBoxAccessible(QComboBox* combo);

    // Makes QAccessible build this interface for every combo box; idempotent.
    // A combo box made before keeps Qt's.
    static void install();

    void* interface_cast(QAccessible::InterfaceType t) override;
    QString text(QAccessible::Text t) const override;
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* focusChild() const override;

    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;
    QStringList keyBindingsForAction(const QString& actionName) const override;

    // The current item as text that cannot be selected or edited.
    QString text(int startOffset, int endOffset) const override;
    int characterCount() const override;
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint& point) const override;
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int* startOffset, int* endOffset) const override;

private:
    QComboBox* combo() const;
    QString current() const;
};
