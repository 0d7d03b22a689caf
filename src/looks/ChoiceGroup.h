#pragma once

#include <QList>
#include <QObject>

class QAbstractButton;

// The buttons of one group of choices (segments or picture tiles), of which
// the owner keeps at most one checked, worked by the keyboard as radio
// buttons are: the chosen button is the group's one Tab stop (the first one
// while none is chosen), so Tab enters at the choice and leaves the group
// from any of its buttons; the arrow keys move between the buttons and choose
// the one they reach with a click, and stop at the ends rather than leave the
// group. A button's click is its owner's to act on: the group only moves the
// keyboard and the checks. GUI thread.
class ChoiceGroup : public QObject {
    Q_OBJECT
public:
    explicit ChoiceGroup(QObject* parent = nullptr);

    // Joins `button`, last in the order of the arrow keys. It must be
    // checkable and outlive the group or leave it by being destroyed.
    void add(QAbstractButton* button);
    QList<QAbstractButton*> buttons() const;

    // Checks the button at `index` and no other; -1 checks none. Nothing
    // clicks: it is how the owner shows the choice it holds.
    void check(int index);
    // The checked button's index; -1 when none is.
    int checkedIndex() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Member {
        QAbstractButton* button;
        // The focus policy it came with, of which only the Tab stop keeps Tab.
        Qt::FocusPolicy policy;
    };

    void makeTabStop(QAbstractButton* stop);
    // Moves the focus `step` buttons on from `from` and chooses that button;
    // at an end nothing moves.
    void move(QAbstractButton* from, int step);
    qsizetype indexOf(const QObject* button) const;

    QList<Member> m_members;
};
