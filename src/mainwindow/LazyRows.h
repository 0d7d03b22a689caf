#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <array>
#include <chrono>
#include <functional>
#include <optional>
#include <vector>

// A column of rows, `spacing` apart, of which only those on screen and near it
// are made: a list of thousands costs what a screenful does, and its layout
// after a resize what the rows in view take. Every item is known by a key
// (repeated keys after the first are left out) and a height at the list's
// width: the height of its row once made, else the height its owner measured
// for it, else, until it is measured, the mean of the heights known at that
// width. Rows scrolled more than a screen away go; heights stay, for the last
// few widths, until the item is forgotten. The list makes and measures only
// when its owner asks, a pass at a time, and tells it when there is work.
// The rows are its children. GUI thread only.
class LazyRows : public QWidget {
    Q_OBJECT
public:
    // What the list asks of its owner, by an item's place among the keys it set.
    struct Source {
        // The row for the item, a child of `parent`, not shown yet.
        std::function<QWidget*(qsizetype index, QWidget* parent)> make;
        // The height of the item's row at `width` without making it; may take a while.
        std::function<int(qsizetype index, int width)> measure;
    };
    // Asked before each piece of work (a row made, a height measured): whether
    // the pass has done enough.
    using Enough = std::function<bool()>;

    // `viewport` is the scrolling area the list shows through; it must outlive the list.
    LazyRows(int spacing, const QWidget& viewport, Source source, QWidget* parent = nullptr);

    // The items, in order. Rows and heights of keys that stay are kept.
    void setKeys(const QList<QUuid>& keys);
    // Drops the row and the heights of an item whose content changed; the
    // next setKeys() lays the list out again.
    void forget(const QUuid& key);
    qsizetype count() const { return qsizetype(m_items.size()); }

    // The rows made, in order.
    QList<QWidget*> rows() const;
    // The item's row; none while it is not made.
    QWidget* row(const QUuid& key) const;
    // Where the item's row is or would be in the list; -1 for an unknown key.
    int top(const QUuid& key) const;
    // The item at `y` in the list, or the first after it; none past the end.
    std::optional<QUuid> keyAt(int y) const;
    // The widget keyboard focus comes from before the first row.
    void setFocusLead(QWidget* lead) { m_focusLead = lead; }

    // Makes the missing rows on screen, then those near it, until `enough`;
    // answers whether rows are still missing. Before the list is laid out it
    // makes the first rows, which the screen will show.
    bool makeRows(const Enough& enough);
    // Measures the heights at the list's width still guessed, until `enough`;
    // answers whether guesses are left.
    bool measure(const Enough& enough);
    // Takes the screen's new place: rows far from it go.
    void followView();
    // Whether rows are missing near the screen or heights are still guessed.
    bool hasWork() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // Rows are missing near the screen or heights are guessed: the owner runs passes.
    void workWaiting();
    // The rows moved within the list.
    void placed();

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // How often heights being measured are shown while more are measured.
    static constexpr std::chrono::milliseconds kPlaceEvery{250};

    struct Height {
        int width = -1;
        int height = 0;
    };
    static constexpr int kWidthsKept = 4;
    using Heights = std::array<Height, kWidthsKept>;
    struct Item {
        QUuid key;
        qsizetype index = 0;
        QPointer<QWidget> row;
    };

    // The item's remembered height at `width`, else -1.
    int known(const QUuid& key, int width) const;
    // Remembering is no change of what the list shows: layouts' questions remember too.
    void remember(const QUuid& key, int width, int height) const;
    // The height of the item's row, or its remembered height; -1 when neither is known.
    int heightAt(qsizetype item, int width) const;
    // Every item's height at `width`, the mean of those known for the others.
    std::vector<int> heightsAt(int width) const;
    // Every item's height at the list's width, afresh.
    void measureAll();
    void setHeight(qsizetype item, int height);
    // The items' tops from their heights; moves the rows made.
    void place();
    int bottom(qsizetype item) const;
    // The first item whose bottom is below `y`; count() when none is.
    qsizetype itemBelow(int y) const;
    // The items on screen and within `margin` above and below it, from the first to past the last.
    std::pair<qsizetype, qsizetype> shownItems(int margin) const;
    QRect viewArea() const;
    void makeRow(qsizetype item);
    void retire(Item& item);
    // Retires the rows more than a screen away from it.
    void retireFar();
    // Takes the heights of the rows made at the list's width; answers whether one changed.
    bool measureRows();
    void noteWork();

    int m_spacing;
    const QWidget& m_viewport;
    Source m_source;
    std::vector<Item> m_items;
    QHash<QUuid, qsizetype> m_itemOf;
    mutable QHash<QUuid, Heights> m_heights;
    // Each item's height and top at the list's width, and the list's height after the last.
    std::vector<int> m_laid;
    std::vector<int> m_tops;
    int m_laidWidth = -1;
    // Whether every height at m_laidWidth is measured or made.
    bool m_measured = false;
    QElapsedTimer m_sincePlaced;
    QPointer<QWidget> m_focusLead;
    // The list's heights at other widths the layouts asked for, newest first.
    mutable Heights m_asked;
};
