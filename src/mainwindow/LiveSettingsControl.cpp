/*
 * Builds a settings control whose tiles each write one value to a Defaults key, and whose
 * selection is worked out again from the store. The constructor puts one tile per option in a
 * single row and registers each tile with the ChoiceGroup. It also listens to Defaults::changed,
 * so a write to the control's own key or to any followed key calls refresh. refresh redraws every
 * tile's picture from the current settings and checks the first option whose value matches the
 * stored one, or -1 when none does. setCaption inserts a label above the row and setNote appends
 * one below it.
 */
#include "mainwindow/LiveSettingsControl.h"

#include "looks/ChoiceGroup.h"
#include "mainwindow/SampleScene.h"
#include "mainwindow/SampleTile.h"
#include "support/Defaults.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

constexpr qreal kCaptionSize = 11;

// Caption and note share this look: wrapped plain text in the placeholder colour, so any markup in
// the text shows literally.
QLabel* captionLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    label->setFont(SampleScenes::font(kCaptionSize));
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

} // namespace

LiveSettingsControl::LiveSettingsControl(Defaults& defaults, QString key, QVariant fallback, int tileHeight,
                                         QList<Option> options, QWidget* parent)
    : QWidget(parent), m_defaults(defaults), m_key(std::move(key)), m_fallback(std::move(fallback)),
      m_options(std::move(options)), m_choices(new ChoiceGroup(this)), m_column(new QVBoxLayout(this)) {
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(kSpacing);
    auto* row = new QHBoxLayout;
    row->setSpacing(kSpacing);
    for (const Option& option : std::as_const(m_options)) {
        auto* tile = new SampleTile(option.label, tileHeight, option.scene(m_defaults), this);
        const QVariant value = option.value;
        // The option's value is copied into the lambda, so each tile writes its own value; the key
        // is read from the member when the click happens.
        connect(tile, &SampleTile::clicked, this, [this, value] { m_defaults.set(m_key, value); });
        row->addWidget(tile, 1, Qt::AlignTop);
        m_tiles.append(tile);
        m_choices->add(tile);
    }
    m_column->addLayout(row);
    // The followed list is read on every change, so keys added by followKey after construction
    // take effect too.
    connect(&m_defaults, &Defaults::changed, this, [this](const QString& changed) {
        if (changed == m_key || m_followed.contains(changed))
            refresh();
    });
    // The first selection and the pictures come from the store as it is when the control is built.
    refresh();
}

void LiveSettingsControl::setCaption(const QString& caption) { m_column->insertWidget(0, captionLabel(caption, this)); }

void LiveSettingsControl::setNote(const QString& note) { m_column->addWidget(captionLabel(note, this)); }

void LiveSettingsControl::followKey(const QString& key) { m_followed.append(key); }

bool LiveSettingsControl::matches(const QVariant& value) const {
    // An absent key compares through the fallback instead; e.g. with fallback false (Boolean) and
    // stored text, the type ids differ and no option matches.
    const QVariant stored = m_defaults.contains(m_key) ? m_defaults.value(m_key) : m_fallback;
    if (stored.typeId() != m_fallback.typeId())
        return false;
    return stored == value;
}

int LiveSettingsControl::selectedIndex() const { return m_choices->checkedIndex(); }

void LiveSettingsControl::refresh() {
    int selected = -1;
    for (qsizetype i = 0; i < m_tiles.size(); ++i) {
        // Only the first matching option is selected, so two options with equal values always
        // select the earlier tile.
        if (selected < 0 && matches(m_options.at(i).value))
            selected = int(i);
        m_tiles.at(i)->setScene(m_options.at(i).scene(m_defaults));
    }
    m_choices->check(selected);
}
