/*
 * Runs the Dashboard page: a scroll area over a TallColumn holding the greeting, the stats
 * HeroCard, then up to two sections, notes from the phone inbox and recent dictations from the
 * history, each a header above a LazyRows list. A section is rebuilt whole when its source first
 * fills or empties or a look setting changes, and is otherwise updated by key, dropping only rows
 * whose data changed. Making and measuring rows runs in time-bounded passes through catchUp, pass
 * and queuePass, held back until the page first paints, while noteAnchor and holdAnchor keep the
 * row at the top of the view in place as the lists change height. The pane also times the
 * just-arrived badge and the copied feedback on recent rows.
 */
#include "mainwindow/DashboardPane.h"

#include "insertion/NoteTarget.h"
#include "looks/TextColours.h"
#include "looks/TintedSymbol.h"
#include "mainwindow/DashboardCard.h"
#include "mainwindow/GreetingLine.h"
#include "mainwindow/HeroCard.h"
#include "mainwindow/NoteTextWindow.h"
#include "mainwindow/PhoneNoteRow.h"
#include "mainwindow/RecentDictationRow.h"
#include "mainwindow/TallColumn.h"
#include "onboarding/Greeting.h"
#include "phonelink/PhoneNotesInbox.h"
#include "platform/Pasteboard.h"
#include "platform/Platform.h"
#include "state/Announce.h"
#include "state/MainWindowPane.h"
#include "stores/HistoryStore.h"
#include "stores/StatsStore.h"
#include "support/Defaults.h"
#include "support/DictationSettings.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <utility>

namespace {

constexpr int kGreetingGap = 3;
constexpr int kListSpacing = 10;
constexpr int kHeaderSpacing = 8;
constexpr int kHeaderTopSpace = 4;
constexpr qreal kHeaderLetterSpacing = 0.7;
constexpr int kBadgeHorizontal = 7;
constexpr int kBadgeVertical = 2;
constexpr int kBadgeFill = 46; // 0.18 of 255
// The hours each greeting starts at; isDay spans 5 up to 17.
constexpr int kMorningFrom = 5;
constexpr int kAfternoonFrom = 12;
constexpr int kEveningFrom = 18;

// Day is hours 5 through 17; the hours from 18 to 4 count as night, across midnight.
bool isDay(int hour) { return hour >= kMorningFrom && hour < kEveningFrom; }

const QString kNotesFolder = QStringLiteral("notesFolder");
const QString kUserName = QStringLiteral("userName");

// Only WindowText is set, in a copy of the label's palette, so the other roles stay as they were.
QLabel* sectionTitle(const QString& text, const QColor& color, QWidget* parent) {
    QFont font = DashboardCard::font(DashboardCard::kCaption, QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, kHeaderLetterSpacing);
    QLabel* title = DashboardCard::plainLabel(text, font, parent);
    QPalette colours = title->palette();
    colours.setColor(QPalette::WindowText, color);
    title->setPalette(colours);
    return title;
}

QPushButton* plainButton(const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setFlat(true);
    button->setFont(DashboardCard::font(DashboardCard::kCaption));
    button->setForegroundRole(QPalette::PlaceholderText);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

// Hour 4 gives "Good evening" (not day), 11 "Good morning", 12 "Good afternoon" and 18 "Good
// evening".
QString DashboardPane::greetingWords(int hour, const QString& name) {
    const QString salutation = !isDay(hour)            ? QStringLiteral("Good evening")
                               : hour < kAfternoonFrom ? QStringLiteral("Good morning")
                                                       : QStringLiteral("Good afternoon");
    return salutation + QStringLiteral(", ") + name;
}

QString DashboardPane::greetingSymbol(int hour) {
    // The night symbol lies beyond the 16-bit range, so it is built from UCS-4.
    return isDay(hour) ? QStringLiteral("\u2600\uFE0F") : QString::fromUcs4(U"\U0001F319");
}

QString DashboardPane::greeting(int hour, const QString& name) {
    return greetingWords(hour, name) + QLatin1Char(' ') + greetingSymbol(hour);
}

DashboardPane::DashboardPane(DashboardServices services, QWidget* parent)
    : QScrollArea(parent), m_services(std::move(services)) {
    setWindowTitle(QStringLiteral("Dashboard"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    // With the bar always shown, the viewport's width, and so the width rows are measured at, does
    // not change when the page grows past one screen.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // A column of no height limit: thousands of notes are taller than a layout may be.
    m_column = new TallColumn(QMargins(kPadding, kPadding, kPadding, kPadding));
    QWidget* page = m_column;
    page->setAutoFillBackground(false);

    auto* greetingBox = new QWidget(page);
    auto* greetingBlock = new QVBoxLayout(greetingBox);
    greetingBlock->setContentsMargins(0, 0, 0, 0);
    greetingBlock->setSpacing(kGreetingGap);
    m_greeting = new GreetingLine(DashboardCard::font(kGreetingSize, QFont::Bold), greetingBox);
    // Its words before the page is first measured: a label without a text
    // asks for the average width of its font's letters, which the colour
    // emoji font gives as thousands of pixels, and the page's layout would
    // keep that measure until a later pass lays it out again.
    refreshGreeting();
    QLabel* momentum = DashboardCard::plainLabel(QStringLiteral("You're on a roll. Keep the momentum going."),
                                                 DashboardCard::font(DashboardCard::kSubheadline), greetingBox);
    momentum->setForegroundRole(QPalette::PlaceholderText);
    greetingBlock->addWidget(m_greeting);
    greetingBlock->addWidget(momentum);
    m_column->insert(greetingBox, 0);

    m_hero = new HeroCard(*m_services.stats, page);
    m_column->insert(m_hero, kSpacing);
    // Set after the greeting and hero are in; with widgetResizable on, the page takes the
    // viewport's width.
    setWidget(page);
    viewport()->setAutoFillBackground(false);
    page->setBackgroundRole(QPalette::Window);

    // The page tells when it first paints, where it is scrolled to; the lists
    // follow the screen, and the page keeps the row at its top in place.
    page->installEventFilter(this);
    // Each scroll notes the anchor row and lets the lists follow the view.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &DashboardPane::followScroll);
    // A new range means the page changed height: the anchor row is put back.
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, &DashboardPane::holdAnchor);
    // Phone first: the recent section is placed after the phone section when there is one.
    rebuildPhoneSection();
    rebuildRecentSection();

    // History changes update the recent list in place, rebuilding only when it first fills or
    // empties.
    connect(m_services.history, &HistoryStore::entriesChanged, this, &DashboardPane::updateRecentRows);
    if (m_services.inbox) {
        // Inbox changes are gathered into one queued update per turn of the event loop.
        connect(m_services.inbox, &PhoneNotesInbox::notesChanged, this, &DashboardPane::queuePhoneUpdate);
        connect(m_services.inbox, &PhoneNotesInbox::justArrivedChanged, this, [this] {
            if (m_badge) {
                const int count = m_services.inbox->justArrived();
                m_badge->setText(QString::number(count) + QStringLiteral(" just arrived"));
                // The badge shows only for a count of one or more.
                m_badge->setVisible(count >= 1);
            }
            // A new count is a new arrival, with a wait of its own.
            cancelArrivalWait();
            watchArrivals();
        });
    }
    if (m_services.target)
        connect(m_services.target, &NoteTarget::changed, this, &DashboardPane::rebuildPhoneSection);
    // The name redraws the greeting; the paper look rebuilds both sections, whose rows are made
    // with it; the notes folder or insert target rebuilds the phone section, whose rows carry the
    // target.
    connect(m_services.defaults, &Defaults::changed, this, [this](const QString& key) {
        if (key == kUserName) {
            refreshGreeting();
        } else if (key == DictationSettings::kPaperTheme || key == DictationSettings::kPaperShade) {
            rebuildPhoneSection();
            rebuildRecentSection();
        } else if (key == kNotesFolder || key == QLatin1String("insertTargetBundleID")) {
            rebuildPhoneSection();
        }
    });
}

// Voids any arrival wait and zeroes the inbox's count, so no count is left behind the pane.
DashboardPane::~DashboardPane() { endArrivalBadge(); }

// Before the first paint the work waits in m_afterFirstPaint; after it, it goes straight to
// m_passes.
void DashboardPane::afterFirstPaint(std::function<void()> work) {
    if (m_painted)
        m_passes.add(std::move(work));
    else
        m_afterFirstPaint.append(std::move(work));
}

bool DashboardPane::eventFilter(QObject* watched, QEvent* event) {
    // Only the page's first paint counts; the waiting work moves to m_passes in the order it was
    // queued.
    if (watched == widget() && event->type() == QEvent::Paint && !m_painted) {
        m_painted = true;
        for (std::function<void()>& work : m_afterFirstPaint)
            m_passes.add(std::move(work));
        m_afterFirstPaint.clear();
    }
    // The page changed its length, or a section moved on it or changed its
    // own: the row at the top stays. (The page moves when it is scrolled.)
    const bool resized = event->type() == QEvent::Resize;
    if ((resized && watched == widget())
        || ((resized || event->type() == QEvent::Move) && (watched == m_phoneSection || watched == m_recentSection)))
        holdAnchor();
    return QScrollArea::eventFilter(watched, event);
}

bool DashboardPane::paperTheme() const {
    return DictationSettings::readBool(*m_services.defaults, DictationSettings::kPaperTheme);
}

void DashboardPane::refreshGreeting() {
    // The stored user name and the account name, which may have no callback, go to
    // Greeting::displayName to pick the one shown.
    const QString name = Greeting::displayName(m_services.defaults->stringOr(kUserName, QString()),
                                               m_services.accountName ? m_services.accountName() : QString());
    // The hour comes from the services' now(), not read from the system clock here.
    const int hour = m_services.now().time().hour();
    m_greeting->setGreeting(greetingWords(hour, name), greetingSymbol(hour));
}

QList<RecentDictationRow*> DashboardPane::recentRows() const {
    QList<RecentDictationRow*> rows;
    // Empty while there is no recent section; the cast holds since every row of that list comes
    // from makeRecentRow.
    if (m_recentList)
        for (QWidget* row : m_recentList->rows())
            rows.append(static_cast<RecentDictationRow*>(row));
    return rows;
}

QList<QWidget*> DashboardPane::phoneRows() const { return m_phoneList ? m_phoneList->rows() : QList<QWidget*>(); }

QList<LazyRows*> DashboardPane::lists() const {
    QList<LazyRows*> made;
    // Phone list first, then recent, skipping either one that does not exist.
    for (LazyRows* list : {m_phoneList.data(), m_recentList.data()})
        if (list)
            made.append(list);
    return made;
}

bool DashboardPane::hasWork() const {
    const QList<LazyRows*> made = lists();
    // Work also counts as waiting while a phone update is queued and not yet run.
    return m_phoneUpdateQueued || std::any_of(made.begin(), made.end(), [](LazyRows* list) { return list->hasWork(); });
}

void DashboardPane::copy(const QString& text) {
    if (Pasteboard* pasteboard = Platform::current().pasteboard) {
        pasteboard->clear();
        pasteboard->writeText(text, false);
    }
    Announce::say(QStringLiteral("Copied"), false);
}

// A snapshot of the target's state and the notes folder, taken at each rebuild and passed to every
// phone row made from it.
PhoneNoteRow::Target DashboardPane::noteTarget() const {
    PhoneNoteRow::Target target;
    if (m_services.target) {
        target.pinnedIdentifier = m_services.target->pinnedIdentifier();
        target.name = m_services.target->name();
        target.lastError = m_services.target->lastError();
    }
    target.notesFolder = m_services.defaults->stringOr(kNotesFolder, QString());
    return target;
}

void DashboardPane::catchUp() {
    // Everything that asks within one turn of the event loop (a resize, the
    // scroll it causes) shares one pass's time.
    if (!m_turnStarted) {
        // A queued call clears the start once control is back in the event loop; every catchUp
        // before then passes the same start, so together they stay within one kPass.
        m_turnStarted = std::chrono::steady_clock::now();
        QMetaObject::invokeMethod(
            this, [this] { m_turnStarted.reset(); }, Qt::QueuedConnection);
    }
    // catchUp makes rows but does not measure; it only asks the lists whether measuring remains.
    pass(false, *m_turnStarted);
}

void DashboardPane::pass(bool measures, std::chrono::steady_clock::time_point started) {
    // A call made while a pass runs returns at once; any work it wanted is left for the queued
    // pass that follows when work remains.
    if (m_passing)
        return;
    m_passing = true;
    LazyRows::Enough enough;
    if (m_painted) {
        // One piece at least in a pass of its own, then as many as kPass holds.
        bool begun = std::chrono::steady_clock::now() - started >= kPass;
        // With begun false, the first query answers no, so one piece is made whatever it costs; a
        // turn already past kPass starts with begun true and stops at the first query. A fresh
        // pass at 0 ms makes one piece even if that piece takes longer than kPass.
        enough = [begun, started]() mutable {
            return std::exchange(begun, true) && std::chrono::steady_clock::now() - started >= kPass;
        };
    } else {
        // Before the first paint: the page's first rows, no more.
        enough = [this] { return phoneRows().size() + recentRows().size() >= kRowsAtOnce; };
    }
    bool more = false;
    for (LazyRows* list : lists())
        more = list->makeRows(enough) || more;
    for (LazyRows* list : lists())
        more = (measures ? list->measure(enough) : list->hasWork()) || more;
    m_passing = false;
    // Any work left over queues one more pass.
    if (more)
        queuePass();
}

void DashboardPane::queuePass() {
    // At most one pass waits at a time; the flag drops when that pass runs.
    if (std::exchange(m_passQueued, true))
        return;
    // Through afterFirstPaint, so before the page paints the pass waits with the other first-paint
    // work.
    afterFirstPaint([this] {
        m_passQueued = false;
        // A queued pass starts its own clock and also measures.
        pass(true, std::chrono::steady_clock::now());
    });
}

void DashboardPane::followScroll() {
    // The page keeping its rows in place shows what it showed, or will once
    // its layout is through.
    if (m_holding)
        return;
    // The anchor is taken from what the view shows before the lists follow it.
    noteAnchor();
    for (LazyRows* list : lists())
        list->followView();
    catchUp();
}

void DashboardPane::noteAnchor() {
    m_anchor.reset();
    // The lists are checked in page order, so once one starts below the view's top, the next lies
    // lower still.
    for (LazyRows* list : lists()) {
        // The view's top in the list's coordinates; negative when the list starts below it.
        const int top = list->mapFrom(viewport(), QPoint(0, 0)).y();
        // The screen's top above the list: the list is not what the user reads from.
        if (top < 0)
            return;
        if (const std::optional<QUuid> key = list->keyAt(top)) {
            // above is the view top's distance below the row's top: the view top at 350 in the
            // list and the row at 300 give 50.
            m_anchor = Anchor{list, *key, top - list->top(*key)};
            return;
        }
    }
}

void DashboardPane::holdAnchor() {
    // No anchor, a null list, or a hold already running: nothing to restore.
    if (!m_anchor || !m_anchor->list || m_holding)
        return;
    const int top = m_anchor->list->top(m_anchor->key);
    // A negative top means the anchor's key has no place in the list, so the anchor is dropped.
    if (top < 0) {
        m_anchor.reset();
        return;
    }
    // The row's top in page coordinates plus the noted offset: a row at 1200 on the page with
    // above 50 gives a bar value of 1250.
    const int value = m_anchor->list->mapTo(widget(), QPoint(0, top)).y() + m_anchor->above;
    // Within the page as long as it is now; the bar's own clamp would take
    // for a scroll of the user's what is only a page shorter for a moment.
    QScrollBar* bar = verticalScrollBar();
    const int shown = std::clamp(value, bar->minimum(), bar->maximum());
    if (shown != bar->value()) {
        // The flag makes followScroll ignore the valueChanged this causes, so the anchor is not
        // taken anew from a half-laid page.
        m_holding = true;
        bar->setValue(shown);
        m_holding = false;
    }
    // Held short of the row: what is on screen now may want rows.
    if (shown != value)
        queuePass();
}

void DashboardPane::rebuildPhoneSection() {
    if (m_phoneSection) {
        // Its list lets its rows go and asks nothing more of the notes.
        m_anchor.reset();
        m_phoneList->setKeys({});
        m_phoneList = nullptr;
        m_phoneGauge.reset();
        // Deleted later, as this can run from a row's own action inside the section; hiding takes
        // it off screen at once.
        m_phoneSection->deleteLater();
        m_phoneSection->hide();
        m_phoneSection = nullptr;
        m_badge = nullptr;
        m_clearPhone = nullptr;
    }
    // m_notes is what every row and measure reads by index, so it is replaced only together with
    // the keys.
    m_notes = m_services.inbox ? m_services.inbox->notes() : QList<PhoneNote>();
    if (m_notes.isEmpty()) {
        // The section went away: the arrival count is spent.
        endArrivalBadge();
        return;
    }
    auto* section = new TallColumn(QMargins(), widget());
    auto* headerBox = new QWidget(section);
    auto* header = new QHBoxLayout(headerBox);
    header->setSpacing(kHeaderSpacing);
    header->setContentsMargins(0, kHeaderTopSpace, 0, 0);
    auto* title = new QHBoxLayout;
    title->setSpacing(2);
    // The title's words and the phone symbol share a tight row of their own inside the header.
    title->addWidget(sectionTitle(QStringLiteral("FROM YOUR "), TextColours::orange(palette()), section));
    auto* phone = new QLabel(section);
    phone->setPixmap(TintedSymbol::pixmap(QStringLiteral("iphone.gen3"), DashboardCard::kCaption,
                                          MainWindowPanes::kOrange, devicePixelRatioF()));
    title->addWidget(phone);
    header->addLayout(title);
    m_badge =
        DashboardCard::plainLabel(QString(), DashboardCard::font(DashboardCard::kCaption2, QFont::DemiBold), section);
    // The pill's fill is the orange at alpha 46 of 255; its text takes the palette's orange text
    // colour.
    m_badge->setStyleSheet(QStringLiteral("QLabel { color: %1; background: rgba(%2, %3, %4, %5); border-radius: 8px;"
                                          " padding: %6px %7px; }")
                               .arg(TextColours::orange(palette()).name())
                               .arg(MainWindowPanes::kOrange.red())
                               .arg(MainWindowPanes::kOrange.green())
                               .arg(MainWindowPanes::kOrange.blue())
                               .arg(kBadgeFill)
                               .arg(kBadgeVertical)
                               .arg(kBadgeHorizontal));
    // The inbox is used without a check: m_notes is non-empty only when an inbox exists.
    const int arrived = m_services.inbox->justArrived();
    m_badge->setText(QString::number(arrived) + QStringLiteral(" just arrived"));
    m_badge->setVisible(arrived >= 1);
    header->addWidget(m_badge);
    header->addStretch(1);
    m_clearPhone = plainButton(QStringLiteral("Clear all"), section);
    connect(m_clearPhone, &QPushButton::clicked, this, [this] { m_services.inbox->clear(); });
    header->addWidget(m_clearPhone);
    section->insert(headerBox, 0);

    // Taken before the keys are set and the first pass runs, since rows made then read m_target.
    m_target = noteTarget();
    m_phoneList = makePhoneList(section);
    m_phoneList->setFocusLead(m_clearPhone);
    section->insert(m_phoneList, kListSpacing);
    m_phoneSection = section;
    section->installEventFilter(this);
    QList<QUuid> keys;
    for (const PhoneNote& note : std::as_const(m_notes))
        keys.append(note.id);
    m_phoneList->setKeys(keys);
    catchUp();
    // Placed right after the hero, so the phone section always comes before the recent one.
    m_column->insert(section, kSpacing, m_column->indexOf(m_hero) + 1);
    section->show();
    // Starts a wait for the badge if it shows and none runs.
    watchArrivals();
}

LazyRows* DashboardPane::makePhoneList(QWidget* section) {
    RowGauge::Source measures;
    // The row's shape depends on the note's own toggles, shown as dictated and last insert failed,
    // so a height measured before the row exists matches the row.
    const auto asDictated = [this](qsizetype index) { return m_asDictated.contains(m_notes.at(index).id); };
    measures.shape = [this, asDictated](qsizetype index) {
        const PhoneNote& note = m_notes.at(index);
        return PhoneNoteRow::shape(note, asDictated(index), m_insertFailed == note.id);
    };
    measures.text = [this, asDictated](qsizetype index) {
        return PhoneNoteRow::preview(m_notes.at(index), asDictated(index));
    };
    measures.make = [this](qsizetype index, QWidget* parent) { return makePhoneRow(m_notes.at(index), parent); };
    LazyRows::Source rows;
    rows.make = measures.make;
    // Reads m_phoneGauge when called, so the gauge can be made after the list it needs.
    rows.measure = [this](qsizetype index, int width) { return m_phoneGauge->height(index, width); };
    auto* list = new LazyRows(kListSpacing, *viewport(), std::move(rows), section);
    m_phoneGauge = std::make_unique<RowGauge>(std::move(measures), *list);
    // workWaiting brings a catch-up pass; placed puts the anchor row back after rows move.
    connect(list, &LazyRows::workWaiting, this, &DashboardPane::catchUp);
    connect(list, &LazyRows::placed, this, &DashboardPane::holdAnchor);
    return list;
}

void DashboardPane::queuePhoneUpdate() {
    if (std::exchange(m_phoneUpdateQueued, true))
        return;
    // Runs in the next turn of the event loop, so several notesChanged in one turn give one
    // update.
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_phoneUpdateQueued = false;
            updatePhoneRows();
        },
        Qt::QueuedConnection);
}

void DashboardPane::updatePhoneRows() {
    const QList<PhoneNote> notes = m_services.inbox ? m_services.inbox->notes() : QList<PhoneNote>();
    // No section yet, or the inbox empty: a full rebuild, which makes or removes the section.
    if (!m_phoneSection || !m_phoneList || notes.isEmpty()) {
        rebuildPhoneSection();
        return;
    }
    // Pointers into m_notes, valid until it is replaced below.
    QHash<QUuid, const PhoneNote*> shown;
    for (const PhoneNote& note : std::as_const(m_notes))
        shown.insert(note.id, &note);
    QList<QUuid> keys;
    keys.reserve(notes.size());
    for (const PhoneNote& note : notes) {
        // A note changed in place (cleaned after it arrived) gets a new row.
        if (const PhoneNote* was = shown.value(note.id); was && !(*was == note))
            m_phoneList->forget(note.id);
        keys.append(note.id);
    }
    // Replaced before setKeys, since rows made from the new keys read it by index.
    m_notes = notes;
    m_phoneList->setKeys(keys);
    // New notes may have raised the count: a wait starts if none runs.
    watchArrivals();
}

PhoneNoteRow* DashboardPane::makePhoneRow(const PhoneNote& note, QWidget* parent) {
    PhoneNoteRow::Actions actions;
    actions.copy = [this](const QString& text) { copy(text); };
    // The note is captured by value, so the action works on the note the row was made from.
    actions.dismiss = [this, note] { m_services.inbox->remove(note); };
    actions.send = [this, note](const QString& text) { send(note, text); };
    // Only the id is kept, so the toggle outlasts the row being dropped and remade, and the shape
    // reads it.
    actions.showAsDictated = [this, id = note.id](bool on) {
        if (on)
            m_asDictated.insert(id);
        else
            m_asDictated.remove(id);
    };
    actions.chooseApp = [this] {
        if (m_services.target)
            m_services.target->chooseApp();
    };
    actions.chooseFolder = [this] {
        if (m_services.target)
            m_services.target->chooseNotesFolder();
        rebuildPhoneSection();
    };
    actions.showWhole = [this, note](const QString& text) {
        auto* window = new NoteTextWindow(note.displayTitle(), text, this);
        window->show();
        window->raise();
        window->activateWindow();
    };
    // Each row takes the flags, the target snapshot and now() as they stand when it is made.
    return new PhoneNoteRow(note, m_asDictated.contains(note.id), m_insertFailed == note.id, m_target, m_services.now(),
                            paperTheme(), *m_services.defaults, std::move(actions), parent);
}

void DashboardPane::send(const PhoneNote& note, const QString& text) {
    if (!m_services.target)
        return;
    // The insert answers later; the guard ignores the answer once the pane is gone.
    QPointer<DashboardPane> self(this);
    m_services.target->insert(text, note.displayTitle(), [self, id = note.id](bool delivered) {
        if (!self)
            return;
        // Only the latest insert's failure is kept; a success clears any earlier failure,
        // whichever note it was for.
        self->m_insertFailed = delivered ? std::nullopt : std::optional<QUuid>(id);
        // Rebuilt so the failed flag reaches the rows and their shapes.
        self->rebuildPhoneSection();
    });
}

void DashboardPane::watchArrivals() {
    // Changes to the list or the section while the badge shows leave its one
    // wait running.
    if (!m_services.inbox || !m_phoneSection || !isVisible() || m_arrivalWaiting)
        return;
    // No wait while nothing has just arrived.
    if (m_services.inbox->justArrived() < 1)
        return;
    m_arrivalWaiting = true;
    // Each wait takes a new number; cancelArrivalWait also bumps it, so an older wait finds the
    // number changed and does nothing.
    const quint64 wait = ++m_arrivalWait;
    m_services.later(kArrivalBadge, this, [this, wait] {
        // A newer count started its own wait: it keeps its full time.
        if (wait != m_arrivalWait)
            return;
        m_arrivalWaiting = false;
        // When the wait runs out, the inbox's count goes to zero.
        if (m_services.inbox)
            m_services.inbox->setJustArrived(0);
    });
}

void DashboardPane::cancelArrivalWait() {
    // Raising the number voids a running wait without stopping its timer.
    ++m_arrivalWait;
    m_arrivalWaiting = false;
}

void DashboardPane::endArrivalBadge() {
    cancelArrivalWait();
    // Writes only when the count is not already zero.
    if (m_services.inbox && m_services.inbox->justArrived() != 0)
        m_services.inbox->setJustArrived(0);
}

void DashboardPane::showEvent(QShowEvent* event) {
    QScrollArea::showEvent(event);
    // Refreshed at every show, so the words follow the hour.
    refreshGreeting();
    watchArrivals();
}

void DashboardPane::hideEvent(QHideEvent* event) {
    // Notes that arrived while the page showed count as seen, rows made or not.
    if (m_phoneSection || m_phoneUpdateQueued)
        endArrivalBadge();
    QScrollArea::hideEvent(event);
}

void DashboardPane::updateRecentRows() {
    // The store's own list, read in place; m_entries holds the copy the rows index.
    const QList<HistoryEntry>& entries = m_services.history->entries();
    // No section yet, or the history empty: a full rebuild instead.
    if (!m_recentSection || !m_recentList || entries.isEmpty()) {
        rebuildRecentSection();
        return;
    }
    // Rows of entries that stay are kept, as are their heights.
    QHash<QUuid, const HistoryEntry*> shown;
    for (const HistoryEntry& entry : std::as_const(m_entries))
        shown.insert(entry.id, &entry);
    QList<QUuid> keys;
    keys.reserve(entries.size());
    for (const HistoryEntry& entry : entries) {
        if (const HistoryEntry* was = shown.value(entry.id); was && !(*was == entry))
            m_recentList->forget(entry.id);
        keys.append(entry.id);
    }
    // Replaced before setKeys, since rows made from the new keys read it by index.
    m_entries = entries;
    m_recentList->setKeys(keys);
}

void DashboardPane::rebuildRecentSection() {
    if (m_recentSection) {
        // The anchor may name a row of this list, so it is cleared first.
        m_anchor.reset();
        m_recentList->setKeys({});
        m_recentList = nullptr;
        m_recentGauge.reset();
        // Deleted later, as the click that erased the history came from this section's button;
        // hiding takes it off screen at once.
        m_recentSection->deleteLater();
        m_recentSection->hide();
        m_recentSection = nullptr;
        m_clearHistory = nullptr;
    }
    const QList<HistoryEntry>& entries = m_services.history->entries();
    m_entries = entries;
    if (entries.isEmpty())
        return;
    auto* section = new TallColumn(QMargins(), widget());
    auto* headerBox = new QWidget(section);
    auto* header = new QHBoxLayout(headerBox);
    header->setContentsMargins(0, kHeaderTopSpace, 0, 0);
    header->addWidget(
        sectionTitle(QStringLiteral("RECENT DICTATIONS"), palette().color(QPalette::PlaceholderText), section));
    header->addStretch(1);
    m_clearHistory = plainButton(QStringLiteral("Clear all"), section);
    connect(m_clearHistory, &QPushButton::clicked, this, &DashboardPane::eraseHistory);
    header->addWidget(m_clearHistory);
    section->insert(headerBox, 0);

    m_recentList = makeRecentList(section);
    m_recentList->setFocusLead(m_clearHistory);
    section->insert(m_recentList, kSpacing);
    m_recentSection = section;
    section->installEventFilter(this);
    QList<QUuid> keys;
    for (const HistoryEntry& entry : entries)
        keys.append(entry.id);
    m_recentList->setKeys(keys);
    catchUp();
    // After the phone section when there is one, else after the hero, keeping greeting, hero,
    // phone and recent in that order.
    const qsizetype phoneIndex = m_phoneSection ? m_column->indexOf(m_phoneSection) : m_column->indexOf(m_hero);
    m_column->insert(section, kSpacing, phoneIndex + 1);
    section->show();
}

LazyRows* DashboardPane::makeRecentList(QWidget* section) {
    RowGauge::Source measures;
    measures.shape = [this](qsizetype index) { return RecentDictationRow::shape(m_entries.at(index)); };
    measures.text = [this](qsizetype index) {
        const HistoryEntry& entry = m_entries.at(index);
        // The measured text is the one the row will show, spoken or not per entry, so heights
        // match the row.
        return RecentDictationRow::shownText(entry, m_showingSpoken.contains(entry.id));
    };
    measures.make = [this](qsizetype index, QWidget* parent) { return makeRecentRow(m_entries.at(index), parent); };
    LazyRows::Source rows;
    rows.make = measures.make;
    rows.measure = [this](qsizetype index, int width) { return m_recentGauge->height(index, width); };
    auto* list = new LazyRows(kListSpacing, *viewport(), std::move(rows), section);
    m_recentGauge = std::make_unique<RowGauge>(std::move(measures), *list);
    connect(list, &LazyRows::workWaiting, this, &DashboardPane::catchUp);
    connect(list, &LazyRows::placed, this, &DashboardPane::holdAnchor);
    return list;
}

RecentDictationRow* DashboardPane::makeRecentRow(const HistoryEntry& entry, QWidget* parent) {
    RecentDictationRow::Actions actions;
    actions.copy = [this, entry](const QString& text) { copyEntry(entry, text); };
    actions.remove = [this, entry] { m_services.history->remove(entry); };
    // Kept by id so the choice outlasts the row.
    actions.showSpoken = [this, id = entry.id](bool spoken) {
        if (spoken)
            m_showingSpoken.insert(id);
        else
            m_showingSpoken.remove(id);
    };
    // m_copiedID marks the one entry showing copied feedback; a row made during the feedback shows
    // it too.
    return new RecentDictationRow(entry, m_showingSpoken.contains(entry.id), m_copiedID == entry.id, m_services.now(),
                                  paperTheme(), *m_services.defaults, std::move(actions), parent);
}

void DashboardPane::copyEntry(const HistoryEntry& entry, const QString& text) {
    copy(text);
    // Rows are found by id when needed, since the row seen at copy time may have been dropped or
    // remade since.
    const auto rowOf = [this](const QUuid& id) {
        return m_recentList ? static_cast<RecentDictationRow*>(m_recentList->row(id)) : nullptr;
    };
    // Only one entry shows as copied: the previous one is cleared first.
    if (m_copiedID)
        if (RecentDictationRow* previous = rowOf(*m_copiedID))
            previous->setCopied(false);
    m_copiedID = entry.id;
    if (RecentDictationRow* row = rowOf(entry.id))
        row->setCopied(true);
    // After kCopiedFeedback, clears the mark, unless a later copy of another entry has taken it.
    m_services.later(kCopiedFeedback, this, [this, rowOf, id = entry.id] {
        // A later copy of another entry keeps its own feedback.
        if (m_copiedID != id)
            return;
        m_copiedID.reset();
        if (RecentDictationRow* row = rowOf(id))
            row->setCopied(false);
    });
}

void DashboardPane::eraseHistory() {
    // A copy, as the store's list is replaced on the next line.
    const QList<HistoryEntry> before = m_services.history->entries();
    m_services.history->setEntries({});
    // The list stays as it was when the file still holds it.
    if (!m_services.history->save())
        m_services.history->setEntries(before);
}
