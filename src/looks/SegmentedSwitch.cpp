/*
 * Builds two equal segments inside a fixed kWidth, rounded only on their outer corners, in one
 * group where index 0 is off and 1 is on. The constructor checks the starting segment without
 * emitting. Every click goes through choose, which tells the group first and emits toggled only
 * when the state differs from m_isOn.
 */
#include "looks/SegmentedSwitch.h"

#include "looks/ChoiceButton.h"
#include "looks/ChoiceGroup.h"

#include <QHBoxLayout>

SegmentedSwitch::SegmentedSwitch(const QString& off, const QString& on, bool isOn, QWidget* parent)
    : QWidget(parent), m_off(new ChoiceButton(off, this)), m_on(new ChoiceButton(on, this)),
      m_group(new ChoiceGroup(this)), m_isOn(isOn) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (ChoiceButton* segment : {m_off, m_on}) {
        segment->setFocusPolicy(Qt::TabFocus);
        // An ignored width with stretch 1 shares the fixed width evenly between the segments,
        // however long their texts are.
        segment->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        row->addWidget(segment, 1);
        m_group->add(segment);
    }
    setFixedWidth(kWidth);
    // The chosen segment in the accent colour, whatever the look.
    setStyleSheet(QStringLiteral(
        "QPushButton { border: 1px solid palette(mid); background: palette(button); color: palette(button-text);"
        " padding: 2px 6px; }"
        "QPushButton:checked { background: palette(highlight); color: palette(highlighted-text);"
        " border-color: palette(highlight); }"));
    m_off->setStyleSheet(
        QStringLiteral("QPushButton { border-top-left-radius: 5px; border-bottom-left-radius: 5px; }"));
    m_on->setStyleSheet(
        QStringLiteral("QPushButton { border-top-right-radius: 5px; border-bottom-right-radius: 5px; }"));
    // The starting state is shown without passing through choose, so no toggled fires.
    m_group->check(isOn ? 1 : 0);
    connect(m_off, &QPushButton::clicked, this, [this] { choose(false); });
    connect(m_on, &QPushButton::clicked, this, [this] { choose(true); });
}

QPushButton* SegmentedSwitch::onSegment() const { return m_on; }

void SegmentedSwitch::choose(bool on) {
    // The group is told the choice even when it matches m_isOn, so a click on the chosen segment
    // leaves it checked.
    m_group->check(on ? 1 : 0);
    if (on == m_isOn)
        return;
    m_isOn = on;
    emit toggled(on);
}
