/*
 * Builds settings pages. SettingsForm is a scroll area whose content is a column capped at
 * kMaximumWidth that opens with the page heading; addSection and addWidget append to it in call
 * order, and finish adds the trailing stretch, so it comes after the last addition. Each
 * SettingsSection is a heading label over a SectionCard, and every row given to a section is
 * re-parented into that card's vertical layout. section() looks sections up by their current
 * title.
 */
#include "looks/SettingsForm.h"
#include "looks/ComboBoxAccessible.h"
#include "looks/PixelFont.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

constexpr int kHeaderSize = 13;
constexpr int kHelpSize = 11;
constexpr int kPageTitleSize = 22;

// The card behind a section's rows: the base colour with a hairline border.
class SectionCard : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The outline is the text colour at 10% alpha, so it follows the light or dark look.
        QColor border = palette().color(QPalette::WindowText);
        border.setAlphaF(0.10f);
        painter.setPen(QPen(border, 1));
        // In the dark look the base colour is also the fill of switches and
        // fields, which would vanish on it: the card is lifted above the window.
        const QColor window = palette().color(QPalette::Window);
        // Lightness below 128 marks a dark window: a dark window colour is drawn 35% lighter,
        // while a light window keeps the Base fill.
        painter.setBrush(window.lightness() < 128 ? window.lighter(135) : palette().color(QPalette::Base));
        // Inset by half a pixel so the 1-pixel stroke falls on whole pixels and is not cut at the
        // card's edges.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), SettingsSection::kRadius,
                                SettingsSection::kRadius);
    }
};

} // namespace

SettingsSection::SettingsSection(const QString& title, QWidget* parent)
    : QWidget(parent), m_title(new QLabel(title, this)), m_card(new SectionCard(this)),
      m_rows(new QVBoxLayout(m_card)) {
    // The object name stays the first title; setTitle does not change it.
    setObjectName(title);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(pixelFont(kHeaderSize, QFont::DemiBold));
    m_title->setContentsMargins(4, 0, 0, 0);
    column->addWidget(m_title);
    m_title->setVisible(!title.isEmpty());
    column->addWidget(m_card);
    // Two pixels less above and below than at the sides: 12 against 14 with the default padding.
    m_rows->setContentsMargins(kPadding, kPadding - 2, kPadding, kPadding - 2);
    m_rows->setSpacing(kRowSpacing);
}

QString SettingsSection::title() const { return m_title->text(); }

void SettingsSection::setTitle(const QString& title) {
    m_title->setText(title);
    m_title->setVisible(!title.isEmpty());
}

void SettingsSection::addWidget(QWidget* row) {
    // Rows from the add helpers already have the card as parent; a row handed to add() gets it
    // here.
    row->setParent(m_card);
    // Buttons and steppers keep their own width, at the leading edge.
    const bool compact = qobject_cast<QPushButton*>(row) || qobject_cast<QAbstractSpinBox*>(row);
    // Any other row spans the card's width.
    m_rows->addWidget(row, 0, compact ? Qt::AlignLeft : Qt::Alignment());
}

QCheckBox* SettingsSection::addToggle(const QString& text, bool on) {
    auto* toggle = new QCheckBox(text, m_card);
    toggle->setChecked(on);
    addWidget(toggle);
    return toggle;
}

QLabel* SettingsSection::addHelp(const QString& text) {
    auto* help = new QLabel(text, m_card);
    help->setWordWrap(true);
    help->setTextFormat(Qt::PlainText);
    help->setFont(pixelFont(kHelpSize));
    help->setForegroundRole(QPalette::PlaceholderText);
    addWidget(help);
    return help;
}

QWidget* SettingsSection::addLabelled(const QString& label, QWidget* control) {
    auto* row = new QWidget(m_card);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    auto* name = new QLabel(label, row);
    name->setTextFormat(Qt::PlainText);
    // The buddy sends the label's mnemonic, if it has one, to the control.
    name->setBuddy(control);
    // A control that already has an accessible name keeps it.
    if (!qobject_cast<QLabel*>(control) && control->accessibleName().isEmpty())
        control->setAccessibleName(label);
    line->addWidget(name);
    line->addStretch(1);
    control->setParent(row);
    line->addWidget(control);
    addWidget(row);
    return row;
}

SettingsForm::SettingsForm(const QString& title, QWidget* parent) : QScrollArea(parent) {
    // The page's combo boxes are named by their labels (addLabelled).
    ComboBoxAccessible::install();
    setWindowTitle(title);
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    // With setWidgetResizable on, the content takes the viewport's width, so no horizontal bar is
    // needed.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(this);
    content->setBackgroundRole(QPalette::Window);
    auto* outer = new QHBoxLayout(content);
    outer->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    auto* holder = new QWidget(content);
    // The holder has stretch 1 in the outer row, so it fills the width up to 720 pixels.
    holder->setMaximumWidth(kMaximumWidth);
    m_column = new QVBoxLayout(holder);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(kSectionSpacing);
    outer->addWidget(holder, 1);
    auto* heading = new QLabel(title, holder);
    heading->setFont(pixelFont(kPageTitleSize, QFont::Bold));
    m_column->addWidget(heading);
    setWidget(content);
    // Both viewport and content use the window colour, so no Base-coloured strip shows around the
    // column.
    viewport()->setBackgroundRole(QPalette::Window);
}

SettingsSection* SettingsForm::addSection(const QString& title) {
    // Parented to the holder, the widget the column lays out.
    auto* section = new SettingsSection(title, m_column->parentWidget());
    m_column->addWidget(section);
    m_sections.append(section);
    return section;
}

// A linear scan in adding order; with two sections of one title, the first is returned.
SettingsSection* SettingsForm::section(const QString& title) const {
    for (SettingsSection* section : m_sections)
        if (section->title() == title)
            return section;
    return nullptr;
}

void SettingsForm::addWidget(QWidget* widget) {
    widget->setParent(m_column->parentWidget());
    m_column->addWidget(widget);
}

// Items added after this call land below the stretch rather than above it.
void SettingsForm::finish() { m_column->addStretch(1); }
