#pragma once

#include <QAbstractButton>
#include <QAccessibleWidget>

// A button that is one of a group of choices, as a screen reader meets it: a
// radio button, checked while it is the choice, whose action chooses it the
// way a click does, with everything the click sets off; on the choice already
// made it chooses it again, so it stays chosen. (Qt's own interface presents
// a checkable button as a check box and its action toggles it without a
// click, so the owner of the choice never hears of it.) GUI thread.
class ChoiceAccessible : public QAccessibleWidget {
public:
    explicit ChoiceAccessible(QAbstractButton* button);

    // Makes QAccessible build this interface for every `Choice`; idempotent.
    // Call it before a `Choice` is first made or changed, since Qt keeps the
    // interface it built first.
    template <typename Choice> static void install() {
        static const bool installed = [] {
            QAccessible::installFactory([](const QString&, QObject* object) -> QAccessibleInterface* {
                if (auto* choice = qobject_cast<Choice*>(object))
                    return new ChoiceAccessible(choice);
                return nullptr;
            });
            return true;
        }();
        Q_UNUSED(installed);
    }

    QString text(QAccessible::Text t) const override;
    QAccessible::State state() const override;

    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;
    QStringList keyBindingsForAction(const QString& actionName) const override;

private:
    QAbstractButton* button() const;
};
