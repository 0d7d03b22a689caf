#pragma once

#include <QHash>
#include <QPointer>
#include <QString>

#include <functional>
#include <utility>

class DashboardCard;
class QLabel;
class QWidget;

// Heights of Dashboard rows without making them. A row is its text and what
// stands around it (its lines, buttons and margins), and what stands around
// the text is the same for every row of one shape: one row of each shape,
// made once and never shown, gives it at each width, and one label made as
// the rows' texts are measures each text at the width the row gives it. GUI
// thread only.
class RowGauge {
public:
    // What the gauge asks of its owner, by an item's place in its list.
    struct Source {
        // The item's shape: rows of one shape differ in their text only.
        std::function<int(qsizetype index)> shape;
        // The text its row shows.
        std::function<QString(qsizetype index)> text;
        // A row for the item, a child of `parent`.
        std::function<DashboardCard*(qsizetype index, QWidget* parent)> make;
    };

    // The rows and the label it measures with are children of `parent`,
    // hidden; `parent` must outlive the gauge.
    RowGauge(Source source, QWidget& parent);

    // The height of the item's row at `width`, as the row would have it.
    int height(qsizetype index, int width);

private:
    // A row of the item's shape, made the first time one is asked for.
    DashboardCard* model(qsizetype index);
    // What stands around the text in a row of the item's shape at `width`.
    int around(qsizetype index, int width);

    Source m_source;
    QWidget& m_parent;
    QHash<int, QPointer<DashboardCard>> m_models;
    QHash<std::pair<int, int>, int> m_around;
    QLabel* m_measure;
};
