/*
 * Builds a Dashboard card for one HistoryEntry. It has a title line with a mic symbol, the age or
 * "Copied", the app name when one is known, and copy and remove buttons, followed by the text. An
 * entry with a non-empty original also gets a switch between the typed and the spoken text. The
 * buttons and the switch call back through Actions, and the row itself changes only what it shows.
 * The age comes from a RowAge built from the entry's date and the time given, and is shown again
 * on each non-spontaneous show unless the row is marked copied.
 */
#include "mainwindow/RecentDictationRow.h"

#include "looks/SegmentedSwitch.h"
#include "looks/TextColours.h"
#include "looks/TintedSymbol.h"
#include "state/MainWindowPane.h"
#include "translator/Translator.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QShowEvent>
#include <QToolButton>

namespace {

// Sizes for the mic, copy and remove symbols. kMinimumGap keeps some space between the title text
// and the buttons even when the stretch has no room left.
constexpr int kMicSize = 10;
constexpr int kCopySize = 12;
constexpr int kRemoveSize = 11;
constexpr int kMinimumGap = 8;

} // namespace

// Returns the spoken original only when it is asked for and exists, and otherwise entry.text.
QString RecentDictationRow::shownText(const HistoryEntry& entry, bool showingSpoken) {
    return showingSpoken && entry.original ? *entry.original : entry.text;
}

// Bit 0 stands for the language switch and bit 1 for the app label. << binds more tightly than |,
// so a translated entry from app "Mail" gives 1 | 2 = 3, and an untranslated entry with no app
// gives 0. These are the same tests the constructor uses to add those lines.
int RecentDictationRow::shape(const HistoryEntry& entry) {
    const bool languageSwitch = entry.original && !entry.original->isEmpty();
    return int(languageSwitch) | int(!entry.app.isEmpty()) << 1;
}

RecentDictationRow::RecentDictationRow(const HistoryEntry& entry, bool showingSpoken, bool copied, const QDateTime& now,
                                       bool paper, Defaults& defaults, Actions actions, QWidget* parent)
    : DashboardCard(false, paper, defaults, parent), m_entry(entry), m_age(entry.date, now) {
    auto* title = new QHBoxLayout;
    title->setSpacing(kRowSpacing);
    auto* mic = new QLabel(this);
    mic->setPixmap(
        TintedSymbol::pixmap(QStringLiteral("mic.fill"), kMicSize, MainWindowPanes::kOrange, devicePixelRatioF()));
    title->addWidget(mic);
    m_when = plainLabel(QString(), font(kCaption, QFont::DemiBold), this);
    title->addWidget(m_when);
    if (!entry.app.isEmpty()) {
        QLabel* app = plainLabel(entry.app, font(kCaption2), this);
        app->setForegroundRole(QPalette::PlaceholderText);
        title->addWidget(app);
    }
    title->addStretch(1);
    title->addSpacing(kMinimumGap);
    m_copy = new QToolButton(this);
    m_copy->setAutoRaise(true);
    // The copy icon and accessible name are set by setCopied at the end of the constructor.
    m_copy->setToolTip(QStringLiteral("Copy"));
    title->addWidget(m_copy);
    m_remove = new QToolButton(this);
    m_remove->setAutoRaise(true);
    m_remove->setIcon(QIcon(TintedSymbol::pixmap(QStringLiteral("xmark"), kRemoveSize,
                                                 palette().color(QPalette::PlaceholderText), devicePixelRatioF())));
    m_remove->setIconSize(QSize(kRemoveSize, kRemoveSize));
    m_remove->setToolTip(QStringLiteral("Remove from history"));
    m_remove->setAccessibleName(QStringLiteral("Remove this dictation from history"));
    title->addWidget(m_remove);
    column()->addLayout(title);

    column()->addWidget(makeText());
    text()->setText(shownText(entry, showingSpoken));

    if (entry.original && !entry.original->isEmpty()) {
        // Uses a language's display name when its code is present and non-empty, and otherwise the
        // fallback label.
        const auto name = [](const std::optional<QString>& code, const QString& fallback) {
            return code && !code->isEmpty() ? Translator::displayName(*code) : fallback;
        };
        auto* row = new QHBoxLayout;
        row->setSpacing(kMinimumGap);
        // The first segment is the translated text and the second the spoken text. showingSpoken
        // picks which one starts selected.
        m_switch = new SegmentedSwitch(name(entry.translatedTo, QStringLiteral("Translated")),
                                       name(entry.originalLanguage, QStringLiteral("As spoken")), showingSpoken, this);
        m_note = plainLabel(showingSpoken ? QStringLiteral("What you said") : QStringLiteral("What was typed"),
                            font(kCaption2), this);
        m_note->setForegroundRole(QPalette::PlaceholderText);
        row->addWidget(m_switch);
        row->addWidget(m_note);
        row->addStretch(1);
        column()->addLayout(row);
        // Switching updates the text and the note and then tells the caller, which can remember
        // the choice.
        connect(m_switch, &SegmentedSwitch::toggled, this, [this, show = actions.showSpoken](bool spoken) {
            text()->setText(shownText(m_entry, spoken));
            m_note->setText(spoken ? QStringLiteral("What you said") : QStringLiteral("What was typed"));
            if (show)
                show(spoken);
        });
    }

    // Copies the label's current text, which is whichever version the switch now shows.
    connect(m_copy, &QToolButton::clicked, this, [this, copy = actions.copy] {
        if (copy)
            copy(text()->text());
    });
    connect(m_remove, &QToolButton::clicked, this, [remove = actions.remove] {
        if (remove)
            remove();
    });
    // Sets the when-label and the copy icon for the first time.
    setCopied(copied);
}

// Colour, text, icon and accessible name change together. m_copied is kept so that showEvent does
// not write the age over "Copied".
void RecentDictationRow::setCopied(bool copied) {
    m_copied = copied;
    QPalette colours = m_when->palette();
    colours.setColor(QPalette::WindowText, copied ? TextColours::green(colours) : TextColours::orange(colours));
    m_when->setPalette(colours);
    m_when->setText(copied ? QStringLiteral("Copied") : m_age.text());
    const QColor symbolColour = copied ? MainWindowPanes::kGreen : palette().color(QPalette::PlaceholderText);
    m_copy->setIcon(QIcon(TintedSymbol::pixmap(copied ? QStringLiteral("checkmark") : QStringLiteral("doc.on.doc"),
                                               kCopySize, symbolColour, devicePixelRatioF())));
    m_copy->setIconSize(QSize(kCopySize, kCopySize));
    m_copy->setAccessibleName(copied ? QStringLiteral("Copied") : QStringLiteral("Copy this dictation"));
}

void RecentDictationRow::showEvent(QShowEvent* event) {
    DashboardCard::showEvent(event);
    // Spontaneous show events come from the window system. The age is shown again only when the
    // application itself shows the row.
    if (!event->spontaneous() && !m_copied)
        m_when->setText(m_age.text());
}
