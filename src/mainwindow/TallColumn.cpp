/*
 * A widget that stacks its child widgets itself, taking each height from heightForWidth and
 * setting geometries directly instead of through a layout. m_items holds guarded pointers and each
 * item's gap. place puts the items at the current width, while heightForWidth and sizeHint sum the
 * same heights, so the parent sizes the column to match. Deleted or removed children drop out of
 * m_items, and the column places its items again on resize, on insertion and on layout requests.
 */
#include "mainwindow/TallColumn.h"

#include <QEvent>

#include <algorithm>

TallColumn::TallColumn(QMargins margins, QWidget* parent) : QWidget(parent), m_margins(margins) {
    QSizePolicy policy = sizePolicy();
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Growing or shrinking at its end repaints nothing of what is on screen.
    setAttribute(Qt::WA_StaticContents);
}

void TallColumn::insert(QWidget* item, int gap, qsizetype index) {
    item->setParent(this);
    const Item added{item, gap};
    // A negative or too-large index appends.
    if (index < 0 || index > m_items.size())
        m_items.append(added);
    else
        m_items.insert(index, added);
    place();
    // The column's own height has changed, so its parent must ask heightForWidth again.
    updateGeometry();
}

qsizetype TallColumn::indexOf(const QWidget* item) const {
    for (qsizetype at = 0; at < m_items.size(); ++at)
        if (m_items.at(at).widget == item)
            return at;
    return -1;
}

int TallColumn::heightOf(const QWidget& item, int width) {
    const int height = item.hasHeightForWidth() ? item.heightForWidth(width) : item.sizeHint().height();
    // The item's own limits win: a widget asking for 40 with a minimum of 50 gets 50.
    return std::clamp(height, item.minimumHeight(), item.maximumHeight());
}

int TallColumn::heightForWidth(int width) const {
    const int inside = width - m_margins.left() - m_margins.right();
    int height = m_margins.top() + m_margins.bottom();
    bool first = true;
    for (const Item& item : m_items) {
        if (!item.widget || item.widget->isHidden())
            continue;
        // The first visible item's gap is ignored: margins 10 and 10, heights 30 and 40 and gap 8
        // give 10+30+8+40+10 = 98.
        height += (first ? 0 : item.gap) + heightOf(*item.widget, inside);
        first = false;
    }
    return height;
}

QSize TallColumn::sizeHint() const {
    int width = 0;
    for (const Item& item : m_items)
        if (item.widget && !item.widget->isHidden())
            width = std::max(width, item.widget->sizeHint().width());
    width += m_margins.left() + m_margins.right();
    return {width, heightForWidth(width)};
}

QSize TallColumn::minimumSizeHint() const {
    int width = 0;
    for (const Item& item : m_items)
        if (item.widget && !item.widget->isHidden())
            width = std::max({width, item.widget->minimumSizeHint().width(), item.widget->minimumWidth()});
    // Height 0: the column asks for no minimum height of its own.
    return {width + m_margins.left() + m_margins.right(), 0};
}

void TallColumn::place() {
    // Drops deleted widgets first, so the loop below can dereference every pointer.
    m_items.removeIf([](const Item& item) { return !item.widget; });
    const int inside = width() - m_margins.left() - m_margins.right();
    int y = m_margins.top();
    bool first = true;
    for (const Item& item : std::as_const(m_items)) {
        if (item.widget->isHidden())
            continue;
        y += first ? 0 : item.gap;
        const int height = heightOf(*item.widget, inside);
        item.widget->setGeometry(m_margins.left(), y, inside, height);
        y += height;
        first = false;
    }
}

bool TallColumn::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::LayoutRequest:
        // An item asks for another size: the column, and what holds it, lay out again.
        place();
        updateGeometry();
        break;
    case QEvent::ChildRemoved:
        // A child reparented elsewhere or being deleted leaves the column's items.
        m_items.removeIf([removed = static_cast<QChildEvent*>(event)->child()](const Item& item) {
            return !item.widget || item.widget == removed;
        });
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void TallColumn::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A new width changes every item's height, so all items are placed again.
    place();
}
