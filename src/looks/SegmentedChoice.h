#pragma once

#include <QList>
#include <QStringList>
#include <QWidget>

class ChoiceGroup;
class QAbstractButton;
class QHBoxLayout;

// A row of buttons that reads as one segmented control: each option has a
// stored value, and the button of the selected value is the checked one. To
// a screen reader and the keyboard the row is a group of radio buttons
// (ChoiceGroup). `chosen` fires on a click, Space, an arrow key or the
// accessible action, never on `select`. GUI thread only.
class SegmentedChoice : public QWidget {
    Q_OBJECT
public:
    explicit SegmentedChoice(QWidget* parent = nullptr);

    void addOption(const QString& label, const QString& value);
    // Checks the button of `value`; a value no option has checks none.
    void select(const QString& value);
    QList<QAbstractButton*> buttons() const;

signals:
    void chosen(const QString& value);

private:
    QHBoxLayout* m_line;
    ChoiceGroup* m_group;
    QStringList m_values;
};
