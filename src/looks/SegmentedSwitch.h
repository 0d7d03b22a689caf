#pragma once

#include <QWidget>

class ChoiceButton;
class ChoiceGroup;
class QPushButton;

// Two segments side by side, one of them chosen: "off" on the left, "on" on
// the right. To a screen reader and the keyboard the two are radio buttons
// of one group (ChoiceGroup). `toggled` fires only when the user changes it,
// by a click, Space, an arrow key or the accessible action.
class SegmentedSwitch : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 190;

    SegmentedSwitch(const QString& off, const QString& on, bool isOn, QWidget* parent = nullptr);

    bool isOn() const { return m_isOn; }
    QPushButton* onSegment() const;

signals:
    void toggled(bool on);

private:
    void choose(bool on);

    ChoiceButton* m_off;
    ChoiceButton* m_on;
    ChoiceGroup* m_group;
    bool m_isOn;
};
