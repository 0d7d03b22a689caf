/*
 * Builds a Dashboard card for one phone note. The card holds a title, the note's age, copy and
 * dismiss buttons, a bounded preview with a link to the whole text, a switch between cleaned and
 * dictated wording, send actions that depend on the target, and a failure line after a failed
 * send. shownText picks the wording, preview bounds it, and showText records the choice in
 * m_asDictated, which every button reads when clicked. Each callback in Actions may be empty, in
 * which case it is skipped. shape condenses the layout choices into bits.
 */
#include "mainwindow/PhoneNoteRow.h"

#include "insertion/NoteTarget.h"
#include "looks/BoundedText.h"
#include "looks/ElidedLabel.h"
#include "looks/SegmentedSwitch.h"
#include "looks/TextColours.h"
#include "looks/TintedSymbol.h"
#include "platform/Wording.h"
#include "state/MainWindowPane.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QToolButton>

namespace {

constexpr int kTitleSize = 13;
constexpr int kCopySize = 11;
constexpr int kDismissSize = 10;
constexpr int kActionSize = 12;
constexpr int kMinimumGap = 8;
constexpr int kActionSpacing = 10;
constexpr int kActionTopSpace = 2;

QString asDictatedNote(const PhoneNote& note, bool asDictated) {
    // With no cleanedBy the mode name is empty, giving " mode, with your dictionary".
    return asDictated ? Wording::of(QStringLiteral("Straight from the iPhone"))
                      : QStringLiteral("%1 mode, with your dictionary").arg(note.cleanedBy.value_or(QString()));
}

QPushButton* linkButton(const QString& text, QWidget* parent) {
    auto* link = new QPushButton(text, parent);
    link->setFlat(true);
    link->setCursor(Qt::PointingHandCursor);
    link->setFont(DashboardCard::font(DashboardCard::kCaption));
    QPalette colours = link->palette();
    colours.setColor(QPalette::ButtonText, TextColours::orange(colours));
    link->setPalette(colours);
    return link;
}

QPushButton* prominentButton(const QString& text, const QString& symbol, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setFont(DashboardCard::font(kActionSize, QFont::Medium));
    // Dark letters on the bright orange: white ones would not read on it.
    const QColor letters = MainWindowPanes::kOnOrange;
    button->setIcon(QIcon(TintedSymbol::pixmap(symbol, kActionSize, letters, parent->devicePixelRatioF())));
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border-radius: 6px;"
                                         " padding: 4px 10px; }")
                              .arg(MainWindowPanes::kOrange.name(), letters.name()));
    return button;
}

} // namespace

QString PhoneNoteRow::shownText(const PhoneNote& note, bool asDictated) {
    // The dictated wording is used only when an original exists; otherwise the cleaned text shows
    // even when asDictated is true.
    return asDictated && note.original ? *note.original : note.text;
}

QString PhoneNoteRow::preview(const PhoneNote& note, bool asDictated) {
    return BoundedText::cut(shownText(note, asDictated), kTextLines, kTextCharacters);
}

int PhoneNoteRow::shape(const PhoneNote& note, bool asDictated, bool sendFailed) {
    const bool wordingSwitch = note.cleanedBy && note.original;
    const bool cut = !BoundedText::fits(shownText(note, asDictated), kTextLines, kTextCharacters);
    // Bits: 1 for the wording switch, 2 for cut text, 4 for a failed send; e.g. a switch and a
    // failure with uncut text give 1 | 4 = 5.
    return int(wordingSwitch) | int(cut) << 1 | int(sendFailed) << 2;
}

QString PhoneNoteRow::failureLine(const Target& target) {
    // A stored error message replaces the standard line.
    if (target.lastError)
        return *target.lastError;
    return QStringLiteral("Could not reach ") + target.name.value_or(QStringLiteral("that app"))
           + QStringLiteral(". The note is still here, and the text is on your clipboard.");
}

PhoneNoteRow::PhoneNoteRow(const PhoneNote& note, bool asDictated, bool sendFailed, const Target& target,
                           const QDateTime& now, bool paper, Defaults& defaults, Actions actions, QWidget* parent)
    : DashboardCard(true, paper, defaults, parent), m_phone(note), m_asDictated(asDictated), m_age(note.captured, now) {
    auto* titleLine = new QHBoxLayout;
    titleLine->setSpacing(kRowSpacing);
    m_title = new ElidedLabel(BoundedText::cut(note.displayTitle(), 1, kTitleCharacters), this);
    m_title->setFont(font(kTitleSize, QFont::DemiBold));
    titleLine->addWidget(m_title, 1);
    titleLine->addSpacing(kMinimumGap);
    m_ageLabel = plainLabel(m_age.text(), font(kCaption2), this);
    m_ageLabel->setForegroundRole(QPalette::PlaceholderText);
    titleLine->addWidget(m_ageLabel);
    const QColor symbols = palette().color(QPalette::WindowText);
    m_copy = new QToolButton(this);
    m_copy->setAutoRaise(true);
    m_copy->setIcon(QIcon(TintedSymbol::pixmap(QStringLiteral("doc.on.doc"), kCopySize, symbols, devicePixelRatioF())));
    m_copy->setIconSize(QSize(kCopySize, kCopySize));
    m_copy->setToolTip(QStringLiteral("Copy"));
    m_copy->setAccessibleName(QStringLiteral("Copy this note from your phone"));
    titleLine->addWidget(m_copy);
    m_dismiss = new QToolButton(this);
    m_dismiss->setAutoRaise(true);
    m_dismiss->setIcon(
        QIcon(TintedSymbol::pixmap(QStringLiteral("xmark"), kDismissSize, symbols, devicePixelRatioF())));
    m_dismiss->setIconSize(QSize(kDismissSize, kDismissSize));
    m_dismiss->setToolTip(QStringLiteral("Dismiss"));
    m_dismiss->setAccessibleName(QStringLiteral("Dismiss this note"));
    titleLine->addWidget(m_dismiss);
    column()->addLayout(titleLine);

    // No colour of its own: on paper the card gives its content the ink of
    // the shade it is drawn in, which follows the window's look.
    column()->addWidget(makeText());
    m_whole = linkButton(QStringLiteral("Show the whole note"), this);
    // The callback is copied into the lambda; when it is empty, a click does nothing.
    connect(m_whole, &QPushButton::clicked, this, [this, show = actions.showWhole] {
        if (show)
            show(shownText(m_phone, m_asDictated));
    });
    column()->addWidget(m_whole, 0, Qt::AlignLeft);
    // Needs m_whole to exist, since it sets the preview and whether the whole-note link shows.
    showText(asDictated);

    // The switch appears under the same condition that sets bit 1 in shape: a cleaning mode and an
    // original both present.
    if (note.cleanedBy && note.original) {
        auto* wording = new QHBoxLayout;
        wording->setSpacing(kMinimumGap);
        m_switch = new SegmentedSwitch(QStringLiteral("Cleaned"), QStringLiteral("As dictated"), asDictated, this);
        m_note = plainLabel(asDictatedNote(note, asDictated), font(kCaption2), this);
        m_note->setForegroundRole(QPalette::PlaceholderText);
        wording->addWidget(m_switch);
        wording->addWidget(m_note);
        wording->addStretch(1);
        column()->addLayout(wording);
        // m_note exists only in this branch, which is the only place the lambda can run from.
        connect(m_switch, &SegmentedSwitch::toggled, this, [this, show = actions.showAsDictated](bool on) {
            showText(on);
            m_note->setText(asDictatedNote(m_phone, on));
            if (show)
                show(on);
        });
    }

    auto* actionRow = new QHBoxLayout;
    actionRow->setSpacing(kActionSpacing);
    actionRow->setContentsMargins(0, kActionTopSpace, 0, 0);
    // With no pinned app the row offers only a button to choose one.
    if (!target.pinnedIdentifier) {
        m_send = prominentButton(QStringLiteral("Choose where these go") + QChar(0x2026),
                                 QStringLiteral("arrow.right.circle"), this);
        connect(m_send, &QPushButton::clicked, this, [choose = actions.chooseApp] {
            if (choose)
                choose();
        });
        actionRow->addWidget(m_send);
    } else {
        m_send = prominentButton(target.name ? QStringLiteral("Insert into ") + *target.name
                                             : QStringLiteral("Insert where the cursor is"),
                                 QStringLiteral("text.insert"), this);
        connect(m_send, &QPushButton::clicked, this, [this, send = actions.send] {
            if (send)
                send(shownText(m_phone, m_asDictated));
        });
        actionRow->addWidget(m_send);
        m_change = linkButton(QStringLiteral("Change"), this);
        connect(m_change, &QPushButton::clicked, this, [choose = actions.chooseApp] {
            if (choose)
                choose();
        });
        actionRow->addWidget(m_change);
        // The folder link appears only when the pinned target is the notes target.
        if (*target.pinnedIdentifier == NoteTarget::kNotesIdentifier) {
            m_folder = linkButton(target.notesFolder.isEmpty() ? QStringLiteral("Folder") + QChar(0x2026)
                                                               : QStringLiteral("Folder: ") + target.notesFolder,
                                  this);
            connect(m_folder, &QPushButton::clicked, this, [choose = actions.chooseFolder] {
                if (choose)
                    choose();
            });
            actionRow->addWidget(m_folder);
        }
    }
    actionRow->addStretch(1);
    column()->addLayout(actionRow);

    if (sendFailed) {
        m_failure = plainLabel(failureLine(target), font(kCaption), this);
        m_failure->setWordWrap(true);
        QPalette orange = m_failure->palette();
        orange.setColor(QPalette::WindowText, TextColours::orange(orange));
        m_failure->setPalette(orange);
        column()->addWidget(m_failure);
    }

    connect(m_copy, &QToolButton::clicked, this, [this, copy = actions.copy] {
        if (copy)
            copy(shownText(m_phone, m_asDictated));
    });
    connect(m_dismiss, &QToolButton::clicked, this, [dismiss = actions.dismiss] {
        if (dismiss)
            dismiss();
    });
}

void PhoneNoteRow::showText(bool asDictated) {
    m_asDictated = asDictated;
    const QString shown = preview(m_phone, asDictated);
    text()->setText(shown);
    // The link shows only when the preview differs from the full wording, that is, when the text
    // was cut.
    m_whole->setVisible(shown != shownText(m_phone, asDictated));
}

void PhoneNoteRow::showEvent(QShowEvent* event) {
    DashboardCard::showEvent(event);
    // The age is renewed on each program show, since time has passed since the card was built.
    if (!event->spontaneous())
        m_ageLabel->setText(m_age.text());
}
