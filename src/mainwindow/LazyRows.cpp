/*
 * Implements a column that keeps widgets only for items near the viewport. Each item's height at
 * the laid-out width comes from its made row, else a remembered height, else the mean of the known
 * heights; place() turns these heights into tops and moves the made rows. Until the first resize,
 * m_laidWidth is -1: tops stay zero and position queries answer none. The owner runs makeRows()
 * and measure() passes after workWaiting, and followView() retires rows far from the screen.
 * Heights are remembered per key for up to kWidthsKept widths, and m_asked caches heightForWidth
 * answers; remember() and place() clear that cache.
 */
#include "mainwindow/LazyRows.h"

#include <QApplication>
#include <QEvent>
#include <QResizeEvent>

#include <algorithm>

namespace {

// The first place in [from, end) where `holds` no longer does, for a
// condition that holds on a leading run of places only.
template <typename Condition> qsizetype endOfRun(qsizetype from, qsizetype end, Condition holds) {
    // Binary search. For example, with holds true on 0..2 and end 5: middle 2 holds, so from
    // becomes 3; middle 4 fails, so end becomes 4; middle 3 fails, so end becomes 3; the result is
    // 3.
    while (from < end) {
        const qsizetype middle = from + (end - from) / 2;
        if (holds(middle))
            from = middle + 1;
        else
            end = middle;
    }
    return from;
}

} // namespace

LazyRows::LazyRows(int spacing, const QWidget& viewport, Source source, QWidget* parent)
    : QWidget(parent), m_spacing(spacing), m_viewport(viewport), m_source(std::move(source)) {
    // Growing or shrinking at its end repaints nothing of what is on screen.
    setAttribute(Qt::WA_StaticContents);
    // m_tops holds one entry past the last item, so back() is the total height; this entry keeps
    // back() valid with no items.
    m_tops.push_back(0);
}

// Made rows are carried over by key. A repeated key is skipped, but index records the position in
// keys that Source receives: keys A, B, A give items A with index 0 and B with index 1.
void LazyRows::setKeys(const QList<QUuid>& keys) {
    QHash<QUuid, QPointer<QWidget>> made;
    for (Item& item : m_items)
        if (item.row)
            made.insert(item.key, item.row);
    std::vector<Item> items;
    items.reserve(size_t(keys.size()));
    QHash<QUuid, qsizetype> itemOf;
    itemOf.reserve(keys.size());
    for (qsizetype index = 0; index < keys.size(); ++index) {
        const QUuid& key = keys.at(index);
        if (itemOf.contains(key))
            continue;
        itemOf.insert(key, qsizetype(items.size()));
        items.push_back({key, index, made.take(key)});
    }
    for (const QPointer<QWidget>& gone : std::as_const(made))
        if (gone) {
            gone->hide();
            gone->deleteLater();
        }
    for (auto known = m_heights.begin(); known != m_heights.end();)
        known = itemOf.contains(known.key()) ? std::next(known) : m_heights.erase(known);
    m_items = std::move(items);
    m_itemOf = std::move(itemOf);
    measureAll();
    place();
    followView();
}

// Removes the heights even for an unknown key. The item keeps its place, without a row, until
// setKeys() lays the list out again.
void LazyRows::forget(const QUuid& key) {
    m_heights.remove(key);
    const auto found = m_itemOf.constFind(key);
    if (found == m_itemOf.cend())
        return;
    if (QPointer<QWidget>& made = m_items[size_t(*found)].row) {
        made->hide();
        made->deleteLater();
        made = nullptr;
    }
}

QList<QWidget*> LazyRows::rows() const {
    QList<QWidget*> made;
    for (const Item& item : m_items)
        if (item.row)
            made.append(item.row);
    return made;
}

QWidget* LazyRows::row(const QUuid& key) const {
    const auto found = m_itemOf.constFind(key);
    return found == m_itemOf.cend() ? nullptr : m_items[size_t(*found)].row.data();
}

int LazyRows::top(const QUuid& key) const {
    const auto found = m_itemOf.constFind(key);
    // Also -1 before the first layout, when every top is still zero.
    return found == m_itemOf.cend() || m_laidWidth < 0 ? -1 : m_tops[size_t(*found)];
}

int LazyRows::bottom(qsizetype item) const {
    // As placed: heights measured since show at the next place().
    return item + 1 < count() ? m_tops[size_t(item) + 1] - m_spacing : m_tops.back();
}

qsizetype LazyRows::itemBelow(int y) const {
    // Bottoms grow with the item index, so the condition holds on a leading run. A y equal to
    // bottom(0) gives item 1: a y in the spacing belongs to the next item.
    return endOfRun(0, count(), [&](qsizetype item) { return bottom(item) <= y; });
}

std::optional<QUuid> LazyRows::keyAt(int y) const {
    if (m_laidWidth < 0)
        return std::nullopt;
    const qsizetype item = itemBelow(y);
    if (item >= count())
        return std::nullopt;
    return m_items[size_t(item)].key;
}

int LazyRows::known(const QUuid& key, int width) const {
    const auto found = m_heights.constFind(key);
    if (found == m_heights.cend())
        return -1;
    for (const Height& height : *found)
        if (height.width == width)
            return height.height;
    return -1;
}

// Const because m_heights is mutable. Unused slots have width -1, so they never match a real
// width.
void LazyRows::remember(const QUuid& key, int width, int height) const {
    Heights& heights = m_heights[key];
    auto slot = std::find_if(heights.begin(), heights.end(), [width](const Height& at) { return at.width == width; });
    if (slot == heights.end()) {
        // Newest first: the oldest width makes room.
        std::move_backward(heights.begin(), heights.end() - 1, heights.end());
        slot = heights.begin();
    }
    *slot = {width, height};
    // Cached totals in m_asked may include this item's old height or guess.
    m_asked.fill({});
}

int LazyRows::heightAt(qsizetype item, int width) const {
    const Item& at = m_items[size_t(item)];
    const int height = known(at.key, width);
    // A remembered height wins; -1 is returned only when the item has no row.
    if (height >= 0 || !at.row)
        return height;
    // Layouts ask at several widths in turn, and a row's own layout keeps one.
    const int own = at.row->heightForWidth(width);
    remember(at.key, width, own);
    return own;
}

// The sum is 64-bit, so adding thousands of heights cannot overflow int. For example, known
// heights 20 and 40 fill an unknown third with 30.
std::vector<int> LazyRows::heightsAt(int width) const {
    std::vector<int> heights(m_items.size(), -1);
    qint64 sum = 0;
    qsizetype measured = 0;
    for (qsizetype item = 0; item < count(); ++item) {
        heights[size_t(item)] = heightAt(item, width);
        if (heights[size_t(item)] >= 0) {
            sum += heights[size_t(item)];
            ++measured;
        }
    }
    // Also covers an empty list, so front() below is reached only with at least one item.
    if (measured == count())
        return heights;
    if (measured == 0) {
        // Nothing known at this width: the first item stands for all.
        sum = m_source.measure(m_items.front().index, width);
        measured = 1;
    }
    const int mean = int(sum / measured);
    for (int& height : heights)
        if (height < 0)
            height = mean;
    return heights;
}

// At the laid width the answer is the placed total. At other widths it is computed and cached,
// newest first: three items of 30 with spacing 4 give 98.
int LazyRows::heightForWidth(int width) const {
    if (width == m_laidWidth)
        return m_tops.back();
    for (const Height& asked : m_asked)
        if (asked.width == width)
            return asked.height;
    const std::vector<int> heights = heightsAt(width);
    int height = 0;
    for (size_t item = 0; item < heights.size(); ++item)
        height += heights[item] + (item > 0 ? m_spacing : 0);
    std::move_backward(m_asked.begin(), m_asked.end() - 1, m_asked.end());
    m_asked.front() = {width, height};
    return height;
}

QSize LazyRows::sizeHint() const {
    // Layouts ask the height for their width; this one is only as good as the last.
    return {minimumSizeHint().width(), m_tops.back()};
}

QSize LazyRows::minimumSizeHint() const {
    // Width is the widest minimum among made rows; the minimum height is 0.
    int width = 0;
    for (const Item& item : m_items)
        if (item.row)
            width = std::max(width, item.row->minimumSizeHint().width());
    return {width, 0};
}

// Before layout every height is zero. Afterwards m_measured checks items only up to the first
// unknown height, and heightsAt() fills any guesses.
void LazyRows::measureAll() {
    if (m_laidWidth < 0) {
        m_laid.assign(m_items.size(), 0);
        return;
    }
    m_measured = true;
    for (qsizetype item = 0; item < count() && m_measured; ++item)
        m_measured = heightAt(item, m_laidWidth) >= 0;
    m_laid = heightsAt(m_laidWidth);
}

void LazyRows::setHeight(qsizetype item, int height) {
    m_laid[size_t(item)] = height;
    remember(m_items[size_t(item)].key, m_laidWidth, height);
}

void LazyRows::place() {
    // Compared with the new total to decide whether updateGeometry() is needed.
    const int before = m_tops.back();
    m_tops.assign(m_items.size() + 1, 0);
    if (m_laidWidth < 0)
        return;
    int y = 0;
    for (size_t item = 0; item < m_items.size(); ++item) {
        m_tops[item] = y;
        if (QWidget* row = m_items[item].row)
            row->setGeometry(0, y, m_laidWidth, m_laid[item]);
        // For example, heights 30 and 30 with spacing 4 place the tops at 0 and 34 and the total
        // at 64.
        y += m_laid[item] + (item + 1 < m_items.size() ? m_spacing : 0);
    }
    m_tops.back() = y;
    // Restarts the timer that measure() uses to throttle placing.
    m_sincePlaced.start();
    m_asked.fill({});
    if (y != before)
        updateGeometry();
    emit placed();
}

// The viewport's origin mapped into the list's coordinates, so its top is the scroll offset.
QRect LazyRows::viewArea() const { return {mapFrom(&m_viewport, QPoint(0, 0)), m_viewport.size()}; }

std::pair<qsizetype, qsizetype> LazyRows::shownItems(int margin) const {
    if (m_laidWidth < 0 || m_items.empty())
        return {0, 0};
    const QRect area = viewArea().adjusted(0, -margin, 0, margin);
    const qsizetype from = itemBelow(area.top());
    // Runs from the first item ending below the area's top to the first item starting past its
    // bottom.
    return {from, endOfRun(from, count(), [&](qsizetype item) { return m_tops[size_t(item)] <= area.bottom(); })};
}

void LazyRows::makeRow(qsizetype item) {
    Item& at = m_items[size_t(item)];
    at.row = m_source.make(at.index, this);
    // In the keyboard's order after the row before it, as if all were made.
    QWidget* before = m_focusLead;
    for (qsizetype earlier = item - 1; earlier >= 0; --earlier)
        if (QWidget* row = m_items[size_t(earlier)].row) {
            before = row;
            break;
        }
    if (before)
        QWidget::setTabOrder(before, at.row);
    // Once laid out, the row's own height replaces the guess at once.
    if (m_laidWidth >= 0)
        setHeight(item, at.row->heightForWidth(m_laidWidth));
}

bool LazyRows::makeRows(const Enough& enough) {
    if (m_laidWidth < 0) {
        // Not laid out yet: the screen will show the first rows.
        for (qsizetype item = 0; item < count(); ++item)
            if (!m_items[size_t(item)].row) {
                if (enough())
                    return false;
                makeRow(item);
                m_items[size_t(item)].row->show();
            }
        return false;
    }
    // Returns the first item in the range without a row, else -1.
    const auto missing = [this](std::pair<qsizetype, qsizetype> range) -> qsizetype {
        for (qsizetype item = range.first; item < range.second; ++item)
            if (!m_items[size_t(item)].row)
                return item;
        return -1;
    };
    // Rows on screen come first; only when none is missing are rows within half a screen made.
    const int margin = m_viewport.height() / 2;
    for (;;) {
        qsizetype next = missing(shownItems(0));
        if (next < 0)
            next = missing(shownItems(margin));
        if (next < 0)
            return false;
        if (enough())
            return true;
        makeRow(next);
        // Its height is now its own, which moves the rows after it.
        place();
        m_items[size_t(next)].row->show();
    }
}

// Skips items that have a row or a remembered height at this width.
bool LazyRows::measure(const Enough& enough) {
    if (m_laidWidth < 0 || m_measured)
        return false;
    qsizetype measured = 0;
    bool more = false;
    for (qsizetype item = 0; item < count(); ++item) {
        const Item& at = m_items[size_t(item)];
        if (at.row || known(at.key, m_laidWidth) >= 0)
            continue;
        if (enough()) {
            more = true;
            break;
        }
        setHeight(item, m_source.measure(at.index, m_laidWidth));
        ++measured;
    }
    // m_measured becomes true only when no guesses remain.
    m_measured = !more;
    // Every change of the heights moves the rows on screen (the page keeps
    // them in place by scrolling) and paints the screen again: measured
    // heights show together, now and then and once all are in.
    if (measured > 0 && (!more || m_sincePlaced.hasExpired(kPlaceEvery.count())))
        place();
    return more;
}

void LazyRows::retire(Item& item) {
    QWidget* focused = QApplication::focusWidget();
    // A row holding keyboard focus, or containing the focused widget, is kept.
    if (!item.row || (focused && (focused == item.row || item.row->isAncestorOf(focused))))
        return;
    // Its height stays where the row was.
    remember(item.key, m_laidWidth, item.row->heightForWidth(m_laidWidth));
    item.row->hide();
    item.row->deleteLater();
    item.row = nullptr;
}

void LazyRows::followView() {
    retireFar();
    noteWork();
}

// Retires beyond a full screen, while rows are made only within half a screen. The gap stops rows
// made near the edge from being retired at once.
void LazyRows::retireFar() {
    if (m_laidWidth < 0)
        return;
    const auto [from, end] = shownItems(m_viewport.height());
    bool retired = false;
    for (qsizetype item = 0; item < count(); ++item)
        if ((item < from || item >= end) && m_items[size_t(item)].row) {
            retire(m_items[size_t(item)]);
            retired = true;
        }
    if (retired)
        updateGeometry();
}

// Uses the same half-screen margin as makeRows().
bool LazyRows::hasWork() const {
    if (m_laidWidth < 0)
        return false;
    if (!m_measured)
        return true;
    const auto [from, end] = shownItems(m_viewport.height() / 2);
    for (qsizetype item = from; item < end; ++item)
        if (!m_items[size_t(item)].row)
            return true;
    return false;
}

void LazyRows::noteWork() {
    if (hasWork())
        emit workWaiting();
}

// Only made rows are checked against their laid heights.
bool LazyRows::measureRows() {
    bool changed = false;
    for (qsizetype item = 0; item < count(); ++item)
        if (const QWidget* row = m_items[size_t(item)].row) {
            const int height = row->heightForWidth(m_laidWidth);
            if (m_laid[size_t(item)] != height) {
                // Its content changed: its heights at other widths are stale.
                m_heights.remove(m_items[size_t(item)].key);
                setHeight(item, height);
                changed = true;
            }
        }
    return changed;
}

bool LazyRows::event(QEvent* event) {
    // A row's content changed its height.
    if (event->type() == QEvent::LayoutRequest && m_laidWidth >= 0 && measureRows())
        place();
    return QWidget::event(event);
}

void LazyRows::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A change in height alone needs no new layout.
    if (event->size().width() == m_laidWidth)
        return;
    // Rows far from the screen go before they are measured at the new width.
    retireFar();
    // The new width is set before measureAll() and place() so both work at it, and followView()
    // then runs against the new tops.
    m_laidWidth = event->size().width();
    measureAll();
    place();
    followView();
}
