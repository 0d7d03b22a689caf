#pragma once

#include <QList>
#include <QMargins>
#include <QPointer>
#include <QWidget>

// Widgets one under the other, each as wide as the column inside its margins
// and as high as it asks for that width, a gap of its own above each. Unlike
// a layout, which holds no more than half a million pixels, it lays out any
// height a widget may have, so that a list of thousands of rows below it
// keeps its end. Hidden widgets take no place. Lays itself out again when an
// item asks for another size. GUI thread only.
class TallColumn : public QWidget {
    Q_OBJECT
public:
    explicit TallColumn(QMargins margins, QWidget* parent = nullptr);

    // Puts `item` (made a child) at `index` of the items, or last, `gap` below the item above it.
    void insert(QWidget* item, int gap, qsizetype index = -1);
    // The item's place; -1 when it is not one.
    qsizetype indexOf(const QWidget* item) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Item {
        QPointer<QWidget> widget;
        int gap = 0;
    };

    // The height `item` takes in a column `width` wide inside the margins.
    static int heightOf(const QWidget& item, int width);
    void place();

    QMargins m_margins;
    QList<Item> m_items;
};
