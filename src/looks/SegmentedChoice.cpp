/*
 * Lays the options' buttons in one unspaced row and keeps each value in m_values at the index its
 * button has in the group, so select checks a value by looking up that index. A click checks its
 * own button first, then emits chosen.
 */
#include "looks/SegmentedChoice.h"

#include "looks/ChoiceButton.h"
#include "looks/ChoiceGroup.h"

#include <QHBoxLayout>

SegmentedChoice::SegmentedChoice(QWidget* parent)
    : QWidget(parent), m_line(new QHBoxLayout(this)), m_group(new ChoiceGroup(this)) {
    m_line->setContentsMargins(0, 0, 0, 0);
    m_line->setSpacing(0);
    // The rule reaches every QPushButton under this widget: checked segments take the highlight
    // colours.
    setStyleSheet(QStringLiteral(
        "QPushButton { border: 1px solid palette(mid); background: palette(button); color: palette(button-text);"
        " padding: 3px 10px; }"
        "QPushButton:checked { background: palette(highlight); color: palette(highlighted-text);"
        " border-color: palette(highlight); }"));
}

void SegmentedChoice::addOption(const QString& label, const QString& value) {
    auto* button = new ChoiceButton(label, this);
    connect(button, &QPushButton::clicked, this, [this, value] {
        select(value);
        emit chosen(value);
    });
    m_line->addWidget(button);
    m_group->add(button);
    m_values.append(value);
}

// indexOf gives -1 for a value no option has, and that index goes to the group as it is.
void SegmentedChoice::select(const QString& value) { m_group->check(int(m_values.indexOf(value))); }

QList<QAbstractButton*> SegmentedChoice::buttons() const { return m_group->buttons(); }
