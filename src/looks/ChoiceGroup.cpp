/*
 * Keeps each member button with the focus policy it came with, and works the buttons as radio
 * buttons through an event filter installed on each. add() joins a button, drops it again when it
 * is destroyed, follows its toggles and sets the Tab stop. check(), a toggle on, and a FocusIn
 * each move the one Tab stop to the button concerned. Arrow keys go through move(), which focuses
 * and clicks the next usable button, so the owner's click handler decides the choice.
 */
#include "looks/ChoiceGroup.h"

#include <QAbstractButton>
#include <QKeyEvent>

ChoiceGroup::ChoiceGroup(QObject* parent) : QObject(parent) {}

void ChoiceGroup::add(QAbstractButton* button) {
    // The policy is stored before makeTabStop strips Tab from it, so the button can have its whole
    // policy back when it becomes the stop.
    m_members.append({button, button->focusPolicy()});
    button->installEventFilter(this);
    connect(button, &QObject::destroyed, this, [this](QObject* gone) {
        if (const qsizetype index = indexOf(gone); index >= 0)
            m_members.removeAt(index);
    });
    // A choice made without the keyboard (a screen reader's action, a click
    // that takes no focus) moves the Tab stop too.
    connect(button, &QAbstractButton::toggled, this, [this, button](bool on) {
        if (on)
            makeTabStop(button);
    });
    const int checked = checkedIndex();
    // With none checked the first member is the stop; adding a third button to a group whose
    // second is checked keeps the second as the stop.
    makeTabStop(m_members.at(checked < 0 ? 0 : checked).button);
}

QList<QAbstractButton*> ChoiceGroup::buttons() const {
    QList<QAbstractButton*> buttons;
    for (const Member& member : m_members)
        buttons.append(member.button);
    return buttons;
}

void ChoiceGroup::check(int index) {
    for (qsizetype i = 0; i < m_members.size(); ++i)
        m_members.at(i).button->setChecked(i == index);
    if (!m_members.isEmpty())
        makeTabStop(m_members.at(index >= 0 && index < m_members.size() ? index : 0).button);
}

int ChoiceGroup::checkedIndex() const {
    for (qsizetype i = 0; i < m_members.size(); ++i)
        if (m_members.at(i).button->isChecked())
            return int(i);
    return -1;
}

qsizetype ChoiceGroup::indexOf(const QObject* button) const {
    for (qsizetype i = 0; i < m_members.size(); ++i)
        if (m_members.at(i).button == button)
            return i;
    return -1;
}

void ChoiceGroup::makeTabStop(QAbstractButton* stop) {
    for (const Member& member : std::as_const(m_members)) {
        // Only the Tab bit is cleared: StrongFocus, for instance, keeps ClickFocus, so a click
        // still focuses a button that is not the stop.
        const int policy = member.button == stop ? member.policy : (member.policy & ~Qt::TabFocus);
        member.button->setFocusPolicy(Qt::FocusPolicy(policy));
    }
}

void ChoiceGroup::move(QAbstractButton* from, int step) {
    for (qsizetype i = indexOf(from) + step; i >= 0 && i < m_members.size(); i += step) {
        QAbstractButton* next = m_members.at(i).button;
        if (!next->isEnabled() || next->isHidden())
            continue;
        next->setFocus(step < 0 ? Qt::BacktabFocusReason : Qt::TabFocusReason);
        // The click, not setChecked, is what tells the owner; the FocusIn from setFocus has
        // already moved the Tab stop here.
        next->click();
        return;
    }
}

bool ChoiceGroup::eventFilter(QObject* watched, QEvent* event) {
    auto* button = qobject_cast<QAbstractButton*>(watched);
    if (!button || indexOf(button) < 0)
        return false;
    if (event->type() == QEvent::FocusIn) {
        // The choice the keyboard is on is where Tab comes back to.
        makeTabStop(button);
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    // With any modifier held the key passes on, so Shift or Ctrl with an arrow reaches the button
    // as it is.
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier | Qt::ShiftModifier))
        return false;
    switch (key->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
        move(button, -1);
        // Consumed even at an end of the group, so the button's own handling never sees the arrow.
        return true;
    case Qt::Key_Right:
    case Qt::Key_Down:
        move(button, 1);
        return true;
    default:
        return false;
    }
}
