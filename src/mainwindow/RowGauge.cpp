/*
 * Works out row heights for a list without building every row. For each shape, a hidden model card
 * gives the height around the text at a given width, and that height is cached by shape and width.
 * One shared hidden label measures each row's own text. Source supplies the shape, the text and a
 * factory for the model cards.
 */
#include "mainwindow/RowGauge.h"

#include "mainwindow/DashboardCard.h"

#include <QLabel>

namespace {

// Widths remembered for the shapes before they are all forgotten: a resize
// by hand passes through every width on its way.
constexpr qsizetype kAroundKept = 256;

} // namespace

RowGauge::RowGauge(Source source, QWidget& parent)
    : m_source(std::move(source)), m_parent(parent), m_measure(DashboardCard::textLabel(&parent)) {
    m_measure->hide();
}

DashboardCard* RowGauge::model(qsizetype index) {
    const int shape = m_source.shape(index);
    // One model per shape. QPointer makes a model that has been deleted get built again.
    QPointer<DashboardCard>& model = m_models[shape];
    if (!model) {
        model = m_source.make(index, &m_parent);
        model->hide();
    }
    return model;
}

// The height around the text is the card's height minus its text label's height at the card's text
// width.
int RowGauge::around(qsizetype index, int width) {
    const std::pair key{m_source.shape(index), width};
    if (const auto found = m_around.constFind(key); found != m_around.cend())
        return *found;
    // Once the cache is full it is cleared completely, not trimmed.
    if (m_around.size() >= kAroundKept)
        m_around.clear();
    DashboardCard* row = model(index);
    const int height = row->heightForWidth(width) - row->text()->heightForWidth(row->textWidth(width));
    m_around.insert(key, height);
    return height;
}

int RowGauge::height(qsizetype index, int width) {
    const int rest = around(index, width);
    m_measure->setText(m_source.text(index));
    return rest + m_measure->heightForWidth(model(index)->textWidth(width));
}
