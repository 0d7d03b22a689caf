// The main window on the Dashboard with seeded stores, rendered offscreen in
// the light and the dark look: the pictures go to the build folder's
// artifacts/ and the test checks texts and colours at known points.
#include "install/Updater.h"
#include "looks/Appearance.h"
#include "looks/TrademarkedText.h"
#include "mainwindow/AboutPane.h"
#include "mainwindow/DashboardPane.h"
#include "mainwindow/GreetingLine.h"
#include "mainwindow/HeroCard.h"
#include "mainwindow/MainWindowView.h"
#include "mainwindow/NoteTextWindow.h"
#include "mainwindow/PhoneNoteRow.h"
#include "mainwindow/RecentDictationRow.h"
#include "state/AppState.h"
#include "stores/HistoryStore.h"
#include "stores/StatsStore.h"
#include "support/Artifacts.h"
#include "support/Defaults.h"
#include "support/FakeNoteTarget.h"
#include "support/FakePhoneNotesInbox.h"
#include "support/FakePlatform.h"
#include "support/ManualTimers.h"
#include "support/RenderCheck.h"
#include "support/TempFolder.h"

#include <QApplication>
#include <QHash>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

const QDateTime kNow(QDate(2026, 12, 9), QTime(9, 15));

// Parameterised on the look: true runs every test in the dark look, false in the light one. The
// constructor seeds the stats, three history entries and three phone notes, all timed against
// kNow, so the page has fixed data to show.
class DashboardRenderTest : public ::testing::TestWithParam<bool> {
protected:
    DashboardRenderTest() {
        // The look is stored and applied before any widget of the test is built.
        defaults.set(QStringLiteral("appearance"), GetParam() ? QStringLiteral("dark") : QStringLiteral("light"));
        applyStoredAppearance(defaults, nullptr);

        // The third total is 1234 / 142 × 60 ≈ 521.4, the figure against which 1,234 words give
        // the 142 wpm the card is expected to show.
        stats.setTotals({1234, 31, 1234 / 142.0 * 60});
        // The entries are two minutes, three hours and two days older than kNow; one carries a
        // second text with two language codes, one does not, and one has an empty third field as
        // well.
        HistoryEntry translated{QUuid::createUuid(),
                                kNow.addSecs(-120),
                                QStringLiteral("Mail"),
                                QStringLiteral("Nos vemos el jueves a las tres."),
                                QStringLiteral("See you Thursday at three."),
                                QStringLiteral("en"),
                                QStringLiteral("es")};
        HistoryEntry plain{QUuid::createUuid(),
                           kNow.addSecs(-3 * 3600),
                           QStringLiteral("Terminal"),
                           QStringLiteral("Please move the review to Thursday afternoon."),
                           {},
                           {},
                           {}};
        HistoryEntry noApp{QUuid::createUuid(),
                           kNow.addSecs(-2 * 86400),
                           QString(),
                           QStringLiteral("Remember to water the plants."),
                           {},
                           {},
                           {}};
        history.setEntries({translated, plain, noApp});

        // Phone notes ten minutes, one hour and two hours old: the first with every field filled,
        // the second with no title, the third with markup in its text that must stay as typed.
        PhoneNote cleaned{QUuid::createUuid(),
                          QStringLiteral("Groceries"),
                          QStringLiteral("Milk, eggs and bread."),
                          kNow.addSecs(-600),
                          5,
                          QStringLiteral("Pixel"),
                          QStringLiteral("p1"),
                          QStringLiteral("milk um eggs and uh bread"),
                          QStringLiteral("Notes")};
        PhoneNote untitled{QUuid::createUuid(),
                           {},
                           QStringLiteral("call the plumber about the kitchen sink tomorrow morning"),
                           kNow.addSecs(-3600),
                           7,
                           {},
                           {},
                           {},
                           {}};
        PhoneNote third{QUuid::createUuid(),
                        QStringLiteral("Idea"),
                        QStringLiteral("A <b>bold</b> idea, kept as typed."),
                        kNow.addSecs(-7200),
                        3,
                        {},
                        {},
                        {},
                        {}};
        inbox.accept({cleaned, untitled, third});
        target.pinned = NoteTarget::kNotesIdentifier;
        target.appName = QStringLiteral("Notes");
    }
    // Puts the light look back, so a dark run leaves no look behind for later tests.
    ~DashboardRenderTest() override {
        defaults.set(QStringLiteral("appearance"), QStringLiteral("light"));
        applyStoredAppearance(defaults, nullptr);
    }

    // Any pane but the Dashboard gets MainWindowView's title page; the Dashboard gets a new
    // DashboardPane wired to the fixture's stores, a clock fixed at kNow, a fixed account name and
    // the manual timers for its delayed work. The caller takes what is returned.
    QWidget* dashboard(MainWindowPane pane) {
        if (pane != MainWindowPane::Dashboard)
            return MainWindowView::titlePage(pane);
        DashboardServices services;
        services.stats = &stats;
        services.history = &history;
        services.defaults = &defaults;
        services.inbox = &inbox;
        services.target = &target;
        services.now = [] { return kNow; };
        services.accountName = [] { return QStringLiteral("Robin Example"); };
        services.later = timers.delayedCall();
        return new DashboardPane(services);
    }

    // Members are built in the order declared: the temporary folder before the stores that take
    // file paths inside it, and defaults before history, which is given it. stats and history are
    // given the same data path.
    ScopedFakePlatform platform;
    TempFolder folder;
    Defaults defaults{folder.file(QStringLiteral("defaults.json"))};
    StatsStore stats{folder.file(QStringLiteral("data"))};
    HistoryStore history{folder.file(QStringLiteral("data")), defaults, [] { return kNow; }};
    FakePhoneNotesInbox inbox;
    FakeNoteTarget target;
    ManualTimers timers;
    AppState app;
};

// Matches per channel within the tolerance; alpha is not compared.
bool near(const QColor& a, const QColor& b, int tolerance) {
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance
           && qAbs(a.blue() - b.blue()) <= tolerance;
}

// Renders the whole window on the Dashboard, then checks its texts, its counts of rows, the card's
// gradient and glow, the page's shade and the greeting's contrast.
TEST_P(DashboardRenderTest, TheDashboardRendersItsStoresInTheLook) {
    const bool dark = GetParam();
    MainWindowView view(
        app, [this](MainWindowPane pane) { return dashboard(pane); }, true);
    view.resize(1180, 780);
    view.show();
    auto* pane = qobject_cast<DashboardPane*>(view.page());
    ASSERT_NE(pane, nullptr);
    // Rows below the first screenful follow once the page has painted.
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane->recentRows().size() == 3; }, 2000));
    // and the page is laid out again around them.
    QTest::qWait(50);
    // Grabbed only once the rows have come in and the page has had time to be laid out around
    // them.
    const QImage image = view.grab().toImage();
    const QString saved =
        Artifacts::save(image, dark ? QStringLiteral("dashboard-dark.png") : QStringLiteral("dashboard-light.png"));
    EXPECT_FALSE(saved.isEmpty());
    // The whole page too, below the window's fold.
    Artifacts::save(pane->widget()->grab().toImage(),
                    dark ? QStringLiteral("dashboard-dark-page.png") : QStringLiteral("dashboard-light-page.png"));

    RenderCheck::expectReadable(view, dark ? QStringLiteral("dashboard-dark") : QStringLiteral("dashboard-light"));
    RenderCheck::expectReadable(*pane->widget(), QStringLiteral("dashboard page"));

    // kNow is at 9:15, so the greeting is the one for hour 9, with the first word of the account
    // name.
    EXPECT_EQ(pane->greetingLine()->text(), DashboardPane::greeting(9, QStringLiteral("Robin")));
    // The morning sun is drawn in colour, as the evening moon is.
    QLabel* sun = pane->greetingLine()->symbol();
    // Counts opaque pixels whose saturation and value are both over 120; more than 40 of them mean
    // the symbol is drawn in colour.
    const QImage sunImage = sun->grab().toImage();
    int coloured = 0;
    for (int x = 0; x < sunImage.width(); ++x)
        for (int y = 0; y < sunImage.height(); ++y) {
            const QColor c = sunImage.pixelColor(x, y);
            coloured += c.alpha() == 255 && c.hsvSaturation() > 120 && c.value() > 120;
        }
    EXPECT_GT(coloured, 40);
    EXPECT_EQ(pane->heroCard()->statistics()->text(),
              QStringLiteral("1,234 words dictated at 142 wpm, about 4 pages of writing."));
    // Three phone rows and three recent rows, one for each seeded note and entry.
    EXPECT_EQ(pane->phoneRows().size(), 3);
    EXPECT_EQ(pane->recentRows().size(), 3);
    EXPECT_EQ(view.sidebar()->count(), 10);
    EXPECT_EQ(view.sidebar()->currentItem()->text(), QStringLiteral("Dashboard"));

    // The card: its gradient at the left edge, halfway down, and the glow in its top-right corner.
    HeroCard* card = pane->heroCard();
    const QPoint cardOrigin = card->mapTo(&view, QPoint(0, 0));
    // Four pixels in from the card's left edge, halfway down, the colour must be within 12 per
    // channel of either end stop of the gradient, whichever end the left side shows.
    const QColor edge = image.pixelColor(cardOrigin + QPoint(4, card->height() / 2));
    const QGradientStops stops = HeroCard::gradient(dark, QRectF(card->rect())).stops();
    EXPECT_TRUE(near(edge, stops.first().second, 12) || near(edge, stops.last().second, 12))
        << edge.name().toStdString();
    // The glow's centre lies kGlowInset plus half of kGlowSide in from the card's top and right
    // edges; red over 220 with blue under 140 marks it warm.
    const QPoint glow = cardOrigin
                        + QPoint(card->width() - int(HeroCard::kGlowInset + HeroCard::kGlowSide / 2),
                                 int(HeroCard::kGlowInset + HeroCard::kGlowSide / 2));
    const QColor warm = image.pixelColor(glow);
    EXPECT_GT(warm.red(), 220) << warm.name().toStdString();
    EXPECT_LT(warm.blue(), 140) << warm.name().toStdString();

    // The page behind the cards is light or dark with the look.
    const QColor background = image.pixelColor(pane->mapTo(&view, QPoint(8, 8)));
    // Lightness below 128 exactly when the look is dark.
    EXPECT_EQ(background.lightness() < 128, dark) << background.name().toStdString();
    // The greeting's text is drawn in a colour that stands out from it.
    const QLabel* greeting = pane->greetingLine()->words();
    const QRect greetingArea(greeting->mapTo(&view, QPoint(0, 0)), greeting->size());
    int contrasting = 0;
    // Counts greeting pixels whose lightness differs from the background by more than 120; over
    // 200 of them mean the words stand out from the page.
    for (int x = greetingArea.left(); x < greetingArea.right(); ++x)
        for (int y = greetingArea.top(); y < greetingArea.bottom(); ++y)
            if (qAbs(image.pixelColor(x, y).lightness() - background.lightness()) > 120)
                ++contrasting;
    EXPECT_GT(contrasting, 200);

    // The Dashboard's first phone note is the cleaned one, with its switch.
    auto* firstNote = qobject_cast<PhoneNoteRow*>(pane->phoneRows().constFirst());
    ASSERT_NE(firstNote, nullptr);
    EXPECT_EQ(firstNote->title()->text(), QStringLiteral("Groceries"));
    EXPECT_NE(firstNote->wordingSwitch(), nullptr);
    EXPECT_EQ(firstNote->folderButton()->text(), QStringLiteral("Folder\u2026"));
}

// The colour most of `area` is painted in: the sheet behind a text.
QColor commonest(const QImage& image, const QRect& area) {
    // Counts every pixel of the area, both edges included. best starts at 0, which scores 0 unless
    // that colour occurs, and only a strictly larger count replaces it, so on equal counts the
    // winner follows the hash's order; an empty area gives black.
    QHash<QRgb, int> counts;
    for (int x = area.left(); x <= area.right(); ++x)
        for (int y = area.top(); y <= area.bottom(); ++y)
            ++counts[image.pixel(x, y)];
    QRgb best = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > counts.value(best))
            best = it.key();
    return QColor::fromRgb(best);
}

// For each stored paper shade, automatic included, a fresh page is built, its rows are awaited,
// and every note's text must stand out from the card it is drawn on.
TEST_P(DashboardRenderTest, PhoneNoteTextOnPaperReadsOnTheCardWhateverTheShade) {
    const bool dark = GetParam();
    // The note cards follow the window's look; every stored shade, the one
    // that disagrees with the look included, must leave their text readable.
    defaults.set(QStringLiteral("paperTheme"), true);
    for (const QString& shade : {QStringLiteral("cream"), QStringLiteral("slate"), QStringLiteral("automatic")}) {
        defaults.set(QStringLiteral("paperShade"), shade);
        // The shade goes to both the fixture's defaults and the shared ones; the shared key is
        // removed after the loop so later tests do not see it.
        Defaults::shared().set(QStringLiteral("paperShade"), shade);
        // A new page for each shade, so its rows are made with that shade; it is destroyed at the
        // end of the iteration.
        std::unique_ptr<QWidget> page(dashboard(MainWindowPane::Dashboard));
        auto* pane = qobject_cast<DashboardPane*>(page.get());
        ASSERT_NE(pane, nullptr);
        page->resize(900, 1400);
        page->show();
        // The rows are made after the first paint, and laid out after that.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const QList<QWidget*> rows = pane->phoneRows();
                return rows.size() == 3 && std::all_of(rows.begin(), rows.end(), [](QWidget* row) {
                           const QLabel* text = qobject_cast<PhoneNoteRow*>(row)->text();
                           // A row counts as laid out once its text label has a width and at least
                           // the height heightForWidth asks for at that width.
                           return text->width() > 0 && text->height() >= text->heightForWidth(text->width());
                       });
            },
            2000));
        const QString look = (dark ? QStringLiteral("dark-look-") : QStringLiteral("light-look-")) + shade;
        EXPECT_FALSE(Artifacts::save(pane->widget()->grab().toImage(),
                                     QStringLiteral("phone-notes-paper-") + look + QStringLiteral(".png"))
                         .isEmpty());

        for (QWidget* widget : pane->phoneRows()) {
            auto* row = qobject_cast<PhoneNoteRow*>(widget);
            ASSERT_NE(row, nullptr);
            const QImage image = row->grab().toImage();
            const QLabel* text = row->text();
            const QRect area(text->mapTo(row, QPoint(0, 0)), text->size());
            // The most common colour under the text label is taken as the card behind the letters.
            const QColor sheet = commonest(image, area);
            // The card is drawn in the window's look, and the note's letters
            // stand out from it: the strongest pixel reaches 4.5 : 1.
            EXPECT_EQ(sheet.lightness() < 128, dark) << look.toStdString() << " " << sheet.name().toStdString();
            // Starts at 1, no contrast, and keeps the highest contrast any pixel of the area has
            // against the sheet; it must reach 4.5 : 1.
            double strongest = 1;
            for (int x = area.left(); x <= area.right(); ++x)
                for (int y = area.top(); y <= area.bottom(); ++y)
                    strongest = std::max(strongest, RenderCheck::contrast(image.pixelColor(x, y), sheet));
            EXPECT_GE(strongest, 4.5) << look.toStdString() << ": " << text->text().toStdString();
            RenderCheck::expectReadable(*row, QStringLiteral("phone note on paper, ") + look);
        }
    }
    Defaults::shared().remove(QStringLiteral("paperShade"));
}

// A note far longer than a row: 40 paragraphs of one to four sentences, by paragraph % 4, then
// 5,000 z's with no space. The row must show a readable preview with its button for the whole
// text, and the button must open one window that holds it all.
TEST_P(DashboardRenderTest, ALongNoteShowsAReadablePreviewAndItsWholeTextInAWindow) {
    const QString look = GetParam() ? QStringLiteral("dark") : QStringLiteral("light");
    const QString sentence = QStringLiteral("Walk the dog before nine, then call the garage about the brakes. ");
    QString text;
    for (int paragraph = 0; paragraph < 40; ++paragraph)
        text += sentence.repeated(1 + paragraph % 4) + QLatin1Char('\n');
    text += QString(5'000, QLatin1Char('z'));
    inbox.accept({PhoneNote{QUuid::createUuid(), sentence.repeated(6), text, kNow.addSecs(-60), 900, {}, {}, {}, {}}});
    std::unique_ptr<QWidget> page(dashboard(MainWindowPane::Dashboard));
    auto* pane = qobject_cast<DashboardPane*>(page.get());
    ASSERT_NE(pane, nullptr);
    page->resize(900, 1400);
    page->show();
    PhoneNoteRow* row = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Reset on each poll, so the row checked is one found on this pass.
            row = nullptr;
            for (QWidget* each : pane->phoneRows())
                if (auto* noteRow = qobject_cast<PhoneNoteRow*>(each);
                    noteRow && noteRow->title()->text().startsWith(QStringLiteral("Walk")))
                    row = noteRow;
            const QLabel* shown = row ? row->text() : nullptr;
            // Ready when the text label is as tall as its width needs and the page is no wider
            // than its viewport.
            return shown && shown->width() > 0 && shown->height() >= shown->heightForWidth(shown->width())
                   && pane->widget()->width() <= pane->viewport()->width();
        },
        2000));
    ASSERT_TRUE(row->wholeButton()->isVisible());
    EXPECT_FALSE(
        Artifacts::save(row->grab().toImage(), QStringLiteral("phone-note-long-") + look + QStringLiteral(".png"))
            .isEmpty());
    RenderCheck::expectReadable(*row, QStringLiteral("long phone note, ") + look);

    row->wholeButton()->click();
    // The window is looked for among the pane's children, so it must be made with the pane as an
    // ancestor, and only one may exist.
    const QList<NoteTextWindow*> windows = pane->findChildren<NoteTextWindow*>();
    ASSERT_EQ(windows.size(), 1);
    NoteTextWindow* window = windows[0];
    window->show();
    // Filled, and the view has taken in how long the note is.
    ASSERT_TRUE(QTest::qWaitFor(
        [window] { return window->isFilled() && window->view()->verticalScrollBar()->isVisible(); }, 5000));
    // A line without spaces breaks at the window's edge rather than scrolling sideways.
    EXPECT_FALSE(window->view()->horizontalScrollBar()->isVisible());
    EXPECT_FALSE(
        Artifacts::save(window->grab().toImage(), QStringLiteral("note-text-window-") + look + QStringLiteral(".png"))
            .isEmpty());
    RenderCheck::expectReadable(*window, QStringLiteral("whole phone note, ") + look);
    window->close();
}

// What the first frame of the Dashboard showed, noted as it was painted.
struct FirstFrame : QObject {
    // Installed on the application, it sees every paint event; it notes what the Dashboard pane
    // showed at the first paint of the pane or anything inside it, and always lets the paint go
    // ahead.
    explicit FirstFrame(MainWindowView& view) : view(view) {}

    MainWindowView& view;
    bool painted = false;
    bool sidewaysBar = false;
    int pageWidth = 0;
    int viewportWidth = 0;
    int viewportHeight = 0;
    QList<QRect> rows;

    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* pane = qobject_cast<DashboardPane*>(view.page());
        // Ignores other events, paints after the first noted one, and paints while the view's page
        // is not yet a DashboardPane.
        if (event->type() != QEvent::Paint || painted || !pane)
            return false;
        // Walks up the parents from the painted object, so a paint of any widget inside the pane
        // counts.
        for (QObject* at = watched; at; at = at->parent())
            if (at == pane) {
                painted = true;
                sidewaysBar = pane->horizontalScrollBar()->isVisible();
                pageWidth = pane->widget()->width();
                viewportWidth = pane->viewport()->width();
                viewportHeight = pane->viewport()->height();
                for (QWidget* row : pane->phoneRows())
                    rows.append(QRect(row->mapTo(pane->viewport(), QPoint(0, 0)), row->size()));
                break;
            }
        return false;
    }
};

// 200 long notes, one of them a single 501-character word. After switching away and back, the
// Dashboard's first frame must not scroll sideways, must fill the viewport with rows and must keep
// each row inside it.
TEST_P(DashboardRenderTest, AClickOnTheDashboardPaintsItsFirstFrameAtTheWindowsWidthWithManyLongNotes) {
    const QString look = GetParam() ? QStringLiteral("dark") : QStringLiteral("light");
    const QString sentence = QStringLiteral("Walk the dog before nine, then call the garage about the brakes. ");
    QList<PhoneNote> notes;
    for (int n = 0; n < 200; ++n) {
        // One note is a single word, longer than the window is wide.
        const QString text = n == 1 ? QString(501, QLatin1Char('w')) : sentence.repeated(8).first(501);
        // The sentence is 65 characters, so eight of them make 520, enough for first(501); the
        // notes are one minute apart.
        notes.append({QUuid::createUuid(), {}, text, kNow.addSecs(-60 * n), 40, {}, {}, {}, {}});
    }
    inbox.accept(notes);
    MainWindowView view(
        app, [this](MainWindowPane pane) { return dashboard(pane); }, true);
    view.resize(1180, 780);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // Clicks the centre of the sidebar row found at the pane's index in sidebarPanes().
    const auto click = [&view](MainWindowPane pane) {
        QListWidget* sidebar = view.sidebar();
        const QRect place = sidebar->visualItemRect(sidebar->item(int(view.sidebarPanes().indexOf(pane))));
        QTest::mouseClick(sidebar->viewport(), Qt::LeftButton, {}, place.center());
    };
    // Switching to General first makes the click on Dashboard the one that brings the page in
    // while the frame is watched.
    click(MainWindowPane::General);
    QTest::qWait(100);
    ASSERT_EQ(view.pane(), MainWindowPane::General);

    FirstFrame frame(view);
    qApp->installEventFilter(&frame);
    click(MainWindowPane::Dashboard);
    const bool painted = QTest::qWaitFor([&] { return frame.painted; }, 5000);
    // Removed before the assertion, which could return from the test with the filter still
    // installed while frame, a local, is destroyed.
    qApp->removeEventFilter(&frame);
    ASSERT_TRUE(painted);
    EXPECT_FALSE(Artifacts::save(view.screen()->grabWindow(view.winId()).toImage(),
                                 QStringLiteral("dashboard-first-frame-") + look + QStringLiteral(".png"))
                     .isEmpty());

    EXPECT_FALSE(frame.sidewaysBar) << "the first frame scrolls sideways";
    EXPECT_LE(frame.pageWidth, frame.viewportWidth);
    // The notes fill the screen below the card, and none reaches past its right edge.
    ASSERT_FALSE(frame.rows.isEmpty());
    // The last row noted reaches the viewport's bottom or past it, so the rows fill the screen.
    EXPECT_GE(frame.rows.constLast().bottom(), frame.viewportHeight);
    for (const QRect& row : std::as_const(frame.rows))
        EXPECT_LE(row.right(), frame.viewportWidth - 1) << "a note's card is cut at the right";
    RenderCheck::expectReadable(view, QStringLiteral("the Dashboard's first frame, ") + look);
}

// What a page shows after a resize, noted for the checks below.
struct Shown {
    bool sidewaysBar = false;
    // The made rows that reach outside the screen's sides.
    int rowsOutside = 0;
    // The notes of the phone rows made, in order.
    QList<QUuid> notes;
    // Phone rows whose text is not their note's preview.
    int wrongTexts = 0;
    // The first phone note whose row is not wholly above the viewport's top.
    std::optional<QUuid> top;
};

// Phone rows are walked first, then recent rows; both count toward rowsOutside, only phone rows
// toward notes, wrongTexts and top.
Shown shownBy(DashboardPane& pane) {
    Shown shown;
    shown.sidewaysBar = pane.horizontalScrollBar()->isVisible();
    const QRect screen = pane.viewport()->rect();
    QList<QWidget*> rows = pane.phoneRows();
    for (RecentDictationRow* row : pane.recentRows())
        rows.append(row);
    for (QWidget* row : std::as_const(rows)) {
        const QRect place(row->mapTo(pane.viewport(), QPoint(0, 0)), row->size());
        // A row is outside when its left lies left of the viewport or its right lies past the
        // viewport's right.
        shown.rowsOutside += place.left() < screen.left() || place.right() > screen.right();
        if (auto* note = qobject_cast<PhoneNoteRow*>(row)) {
            shown.notes.append(note->note().id);
            shown.wrongTexts += note->text()->text() != PhoneNoteRow::preview(note->note(), false);
            if (!shown.top && place.bottom() >= 0)
                shown.top = note->note().id;
        }
    }
    return shown;
}

// 300 notes and 200 older history entries; after scrolling a third of the way down, the window is
// resized narrow and wide, then a page on its own to 480 px and back, and each time the rows must
// fit, read, keep their order and keep the same top note.
TEST_P(DashboardRenderTest, AResizedDashboardShowsTheRowsItShowedInsideTheWindowNarrowAndWide) {
    const QString look = GetParam() ? QStringLiteral("dark") : QStringLiteral("light");
    const QString sentence = QStringLiteral("Walk the dog before nine, then call the garage about the brakes. ");
    QList<PhoneNote> notes;
    // Note n gets 1 + n % 9 sentences, cut at 501 characters, is numbered so each text is unique,
    // and is n minutes older than kNow.
    for (int n = 0; n < 300; ++n)
        notes.append({QUuid::createUuid(),
                      {},
                      QStringLiteral("%1. ").arg(n) + sentence.repeated(1 + n % 9).left(501),
                      kNow.addSecs(-60 * n),
                      40,
                      {},
                      {},
                      {},
                      {}});
    inbox.accept(notes);
    QList<HistoryEntry> entries = history.entries();
    for (int n = 0; n < 200; ++n)
        entries.append({QUuid::createUuid(),
                        kNow.addSecs(-86400 - 600 * n),
                        QStringLiteral("Mail"),
                        QStringLiteral("Dictation %1: please send the minutes to the board.").arg(n),
                        {},
                        {},
                        {}});
    history.setEntries(entries);
    MainWindowView view(
        app, [this](MainWindowPane pane) { return dashboard(pane); }, true);
    view.resize(1270, 780);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    auto* pane = qobject_cast<DashboardPane*>(view.page());
    ASSERT_NE(pane, nullptr);
    // Waits, up to 20 s, until the pane reports no work left.
    const auto settled = [pane] { return QTest::qWaitFor([pane] { return !pane->hasWork(); }, 20000); };
    ASSERT_TRUE(settled());
    // A third of the way down the notes, as a reader is.
    pane->verticalScrollBar()->setSliderPosition(pane->verticalScrollBar()->maximum() / 3);
    ASSERT_TRUE(settled());
    const Shown before = shownBy(*pane);
    ASSERT_TRUE(before.top);

    // The inbox's order is the one the shown rows must follow.
    const QList<PhoneNote> listed = inbox.notes();
    // After a resize: no sideways bar, every row made inside the screen with
    // its note's text, the notes' own rows one after the other once each, and
    // the note at the top of the screen the one that was. `shot` is saved as
    // `name`; `readable` is what must read in the look.
    const auto check = [&](DashboardPane& shownPane, const Shown& was, QWidget& shot, QWidget& readable,
                           const QString& name) {
        const Shown shown = shownBy(shownPane);
        EXPECT_FALSE(shown.sidewaysBar) << name.toStdString();
        EXPECT_EQ(shown.rowsOutside, 0) << name.toStdString();
        EXPECT_EQ(shown.wrongTexts, 0) << name.toStdString();
        ASSERT_FALSE(shown.notes.isEmpty()) << name.toStdString();
        // Finds where the first shown note sits in the list; each following row must be the next
        // note. If the first is missing, first equals the list's size and value() gives a default
        // note, so the first comparison fails.
        const qsizetype first = std::find_if(listed.begin(), listed.end(),
                                             [&](const PhoneNote& note) { return note.id == shown.notes.first(); })
                                - listed.begin();
        for (qsizetype i = 0; i < shown.notes.size(); ++i)
            ASSERT_EQ(shown.notes.at(i), listed.value(first + i).id) << name.toStdString() << ", row " << i;
        // The note at the top of the screen after the resize must be the one that was there
        // before.
        EXPECT_EQ(shown.top, was.top) << name.toStdString();
        EXPECT_FALSE(Artifacts::save(shot.grab().toImage(), name + QStringLiteral(".png")).isEmpty());
        RenderCheck::expectReadable(readable, name);
    };
    // Narrowed as far as it goes (the window keeps its least width), then wide again.
    view.resize(480, 780);
    ASSERT_TRUE(settled());
    // The window keeps kMinimumSize's width, so asking for 480 px gives that width instead.
    EXPECT_EQ(view.width(), MainWindowView::kMinimumSize.width());
    check(*pane, before, view, view, QStringLiteral("dashboard-narrow-") + look);
    view.resize(1270, 780);
    ASSERT_TRUE(settled());
    check(*pane, before, view, view, QStringLiteral("dashboard-wide-") + look);

    // The page alone, as wide as the window shows it, then 480 px wide, as a
    // window narrower than its least would give it, and wide again.
    std::unique_ptr<QWidget> page(dashboard(MainWindowPane::Dashboard));
    auto* alone = qobject_cast<DashboardPane*>(page.get());
    // The page alone starts at the size the pane had in the wide window.
    const QSize wide = pane->size();
    page->resize(wide);
    page->show();
    const auto aloneSettled = [alone] { return QTest::qWaitFor([alone] { return !alone->hasWork(); }, 20000); };
    ASSERT_TRUE(aloneSettled());
    alone->verticalScrollBar()->setSliderPosition(alone->verticalScrollBar()->maximum() / 3);
    ASSERT_TRUE(aloneSettled());
    const Shown aloneBefore = shownBy(*alone);
    ASSERT_TRUE(aloneBefore.top);
    ASSERT_NE(alone->phoneSection(), nullptr);
    // 480 px is narrower than the window allows, so only a page on its own reaches this width.
    page->resize(480, wide.height());
    ASSERT_TRUE(aloneSettled());
    // The notes' section reads (the card above it puts its glow under its
    // headline at this width, as it always has).
    check(*alone, aloneBefore, *page, *alone->phoneSection(), QStringLiteral("dashboard-480-") + look);
    page->resize(wide);
    ASSERT_TRUE(aloneSettled());
    check(*alone, aloneBefore, *page, *alone->phoneSection(), QStringLiteral("dashboard-480-wide-again-") + look);
}

// Runs every test once with false, the light look, and once with true, the dark one, named Light
// and Dark.
INSTANTIATE_TEST_SUITE_P(Looks, DashboardRenderTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& look) { return look.param ? "Dark" : "Light"; });

// Checks the version, name and tagline texts, that the name's centre lies within 1 px of the
// pane's middle, and that the gaps above and below the children differ by at most 4 px.
TEST(AboutPaneTest, TheBlockNamesTheVersionAndStaysCentred) {
    ScopedFakePlatform platform;
    AboutPane about;
    EXPECT_EQ(about.version()->text(), QStringLiteral("Version ") + Updater::currentVersion());
    EXPECT_EQ(about.name()->accessibleName(), QStringLiteral("Quorvane\u2122"));
    EXPECT_EQ(about.tagline()->text(), QStringLiteral("Dictation and reading that never leave your Mac."));
    about.resize(700, 500);
    about.show();
    QApplication::processEvents();
    const QRect name = about.name()->geometry();
    EXPECT_LE(qAbs(name.center().x() - about.width() / 2), 1);
    const int top = about.childrenRect().top();
    // The gap from the bottom edge of the children's bounding rectangle to the pane's bottom.
    const int bottom = about.height() - about.childrenRect().bottom();
    EXPECT_LE(qAbs(top - bottom), 4);
    Artifacts::save(about.grab().toImage(), QStringLiteral("about.png"));
}

} // namespace
