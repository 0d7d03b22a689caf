// The Dashboard's texts and its two lists: phone notes and recent dictations,
// on real store files in a temporary folder, a fake inbox and send target, and
// a clock the test moves.
#include "looks/SegmentedSwitch.h"
#include "mainwindow/DashboardCard.h"
#include "mainwindow/DashboardPane.h"
#include "mainwindow/GreetingLine.h"
#include "mainwindow/HeroCard.h"
#include "mainwindow/HeroText.h"
#include "mainwindow/MainWindowView.h"
#include "mainwindow/NoteTextWindow.h"
#include "mainwindow/PhoneNoteRow.h"
#include "mainwindow/RecentDictationRow.h"
#include "onboarding/Greeting.h"
#include "state/AppState.h"
#include "stores/HistoryStore.h"
#include "stores/StatsStore.h"
#include "support/Defaults.h"
#include "support/FakeNoteTarget.h"
#include "support/FakePhoneNotesInbox.h"
#include "support/FakePlatform.h"
#include "support/ManualTimers.h"
#include "support/TempFolder.h"

#include <QCoreApplication>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QToolButton>

#include <gtest/gtest.h>

#include <limits>

namespace {

using namespace std::chrono_literals;

// Every age and greeting in these tests is measured from this fixed moment; its hour, 10, is why
// the empty Dashboard is expected to show greeting(10, ...), the morning wording.
const QDateTime kNow(QDate(2026, 12, 9), QTime(10, 30));

// The hour is the only input that changes the wording: 4 is still evening, 5 starts morning, 12
// starts afternoon and 18 starts evening again. Evening pairs with the symbol held in moon,
// morning and afternoon with the one held in sun.
TEST(DashboardGreetingTest, TheSalutationAndSymbolTurnAtFiveAndEighteen) {
    const QString sun = QStringLiteral("\u2600\uFE0F");
    const QString moon = QString::fromUcs4(U"\U0001F319");
    EXPECT_EQ(DashboardPane::greeting(4, QStringLiteral("Ana")), QStringLiteral("Good evening, Ana ") + moon);
    EXPECT_EQ(DashboardPane::greeting(5, QStringLiteral("Ana")), QStringLiteral("Good morning, Ana ") + sun);
    EXPECT_EQ(DashboardPane::greeting(12, QStringLiteral("Ana")), QStringLiteral("Good afternoon, Ana ") + sun);
    EXPECT_EQ(DashboardPane::greeting(18, QStringLiteral("Ana")), QStringLiteral("Good evening, Ana ") + moon);
}

// The typed name wins once it is trimmed of spaces, tabs and the no-break space. A blank typed
// name falls to the account's first word, so runs of spaces before or between words are skipped.
// When both are blank the result is "there". A typed lone line break is expected back unchanged,
// not treated as blank.
TEST(DashboardGreetingTest, TheNameIsTheTypedOneElseTheAccountsFirstWordElseThere) {
    EXPECT_EQ(Greeting::displayName(QStringLiteral(" \tAna\u00A0 "), QStringLiteral("Bo Li")), QStringLiteral("Ana"));
    EXPECT_EQ(Greeting::displayName(QStringLiteral("  "), QStringLiteral("  Bo  Li")), QStringLiteral("Bo"));
    EXPECT_EQ(Greeting::displayName(QString(), QStringLiteral("   ")), QStringLiteral("there"));
    EXPECT_EQ(Greeting::displayName(QStringLiteral("\n"), QStringLiteral("Bo")), QStringLiteral("\n"));
}

// The input is seconds. Below an hour only whole minutes show and the rest is dropped: 59.9 gives
// 0m and 3599 gives 59m. From 3600 on, hours and minutes show; 7325 is 2 h 2 min 5 s, so it reads
// "2h 2m". Negative input and infinity both read "0m".
TEST(HeroTextTest, SavedTimeReadsInMinutesThenHoursAndMinutes) {
    EXPECT_EQ(HeroText::timeSaved(0), QStringLiteral("0m"));
    EXPECT_EQ(HeroText::timeSaved(-40), QStringLiteral("0m"));
    EXPECT_EQ(HeroText::timeSaved(59.9), QStringLiteral("0m"));
    EXPECT_EQ(HeroText::timeSaved(3599), QStringLiteral("59m"));
    EXPECT_EQ(HeroText::timeSaved(3600), QStringLiteral("1h 0m"));
    EXPECT_EQ(HeroText::timeSaved(7325), QStringLiteral("2h 2m"));
    // Totals from a hand-edited statistics file stay within what the count holds.
    EXPECT_EQ(HeroText::timeSaved(1e19), QStringLiteral("277777777777h 46m"));
    EXPECT_EQ(HeroText::timeSaved(std::numeric_limits<double>::infinity()), QStringLiteral("0m"));
}

// The rate is left out when it is zero, and pages are left out below 500 words: 499 gets a rate
// but no pages. The count is formatted by the locale passed in, so 1234 reads "1,234" in US
// English.
TEST(HeroTextTest, TheStatisticsLineAddsRateAndPagesWhenTheyMean) {
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    EXPECT_EQ(HeroText::heroSub(0, 0, english),
              QStringLiteral("Dictate anywhere with a double-tap. Your stats will build here."));
    EXPECT_EQ(HeroText::heroSub(1, 0, english), QStringLiteral("1 words dictated."));
    EXPECT_EQ(HeroText::heroSub(499, 120, english), QStringLiteral("499 words dictated at 120 wpm."));
    EXPECT_EQ(HeroText::heroSub(500, 0, english), QStringLiteral("500 words dictated, about 2 pages of writing."));
    EXPECT_EQ(HeroText::heroSub(1234, 142, english),
              QStringLiteral("1,234 words dictated at 142 wpm, about 4 pages of writing."));
}

// A stored title that is not blank is used exactly as stored, with its spaces. Otherwise the first
// six words of the text are used, with runs of tabs, line breaks and spaces joined by single
// spaces. An ellipsis is added when a seventh word exists. A title of whitespace and the no-break
// space counts as blank, but a lone line break is kept. Text with no words at all gives
// "Untitled".
TEST(PhoneNoteTitleTest, TheTitleAsStoredElseSixWordsElseUntitled) {
    PhoneNote note;
    note.text = QStringLiteral("one two three four five six");
    EXPECT_EQ(note.displayTitle(), QStringLiteral("one two three four five six"));
    note.text = QStringLiteral("one\ttwo\nthree  four five six seven");
    EXPECT_EQ(note.displayTitle(), QStringLiteral("one two three four five six\u2026"));
    note.title = QStringLiteral(" \t\u00A0");
    EXPECT_EQ(note.displayTitle(), QStringLiteral("one two three four five six\u2026"));
    note.title = QStringLiteral(" Plan ");
    EXPECT_EQ(note.displayTitle(), QStringLiteral(" Plan "));
    note.title = QStringLiteral("\n");
    EXPECT_EQ(note.displayTitle(), QStringLiteral("\n"));
    note.title.reset();
    note.text = QStringLiteral("\n\n\u2028");
    EXPECT_EQ(note.displayTitle(), QStringLiteral("Untitled"));
}

// Builds a history entry dated minutesAgo minutes before kNow. Each call gets a fresh id, so two
// entries with the same text are still different entries.
HistoryEntry entry(const QString& text, qint64 minutesAgo, const QString& app = QString()) {
    HistoryEntry made;
    made.id = QUuid::createUuid();
    made.date = kNow.addSecs(-60 * minutesAgo);
    made.app = app;
    made.text = text;
    return made;
}

// Builds a phone note captured five minutes before kNow, with a fresh id. Title, original and
// cleanedBy stay empty unless a test sets them.
PhoneNote phoneNote(const QString& text) {
    PhoneNote note;
    note.id = QUuid::createUuid();
    note.text = text;
    note.captured = kNow.addSecs(-300);
    note.seconds = 4;
    return note;
}

// Stores real files in a temporary folder. Stats and history both get the same "data" folder; the
// history file lands at data/history.json, which the clearing tests read back.
class DashboardTest : public ::testing::Test {
protected:
    // The clock always returns kNow. The account name "Robin Example" reaches the greeting as
    // "Robin" through displayName's first-word rule. Delayed calls go through ManualTimers, so
    // copy labels and the arrival badge only move on when a test calls advance.
    DashboardServices services() {
        DashboardServices services;
        services.stats = &stats;
        services.history = &history;
        services.defaults = &defaults;
        services.inbox = &inbox;
        services.target = &target;
        services.now = [] { return kNow; };
        services.accountName = [] { return QStringLiteral("Robin Example"); };
        services.later = timers.delayedCall();
        return services;
    }

    // The size and the show both matter. The pane makes rows only near the visible part, so a
    // hidden or differently sized pane would make a different set of rows.
    std::unique_ptr<DashboardPane> open() {
        auto pane = std::make_unique<DashboardPane>(services());
        pane->resize(900, 700);
        pane->show();
        return pane;
    }

    // Matches on the text a row shows right now. After a row switches to another wording, it has
    // to be looked up by the new text, as the theme check does. Returns null when no made row
    // shows that text.
    static RecentDictationRow* row(DashboardPane& pane, const QString& text) {
        for (RecentDictationRow* found : pane.recentRows())
            if (found->text()->text() == text)
                return found;
        return nullptr;
    }

    // Returns null past the last made row, and also for a row widget of another class, because
    // qobject_cast fails on it.
    static PhoneNoteRow* noteRow(DashboardPane& pane, int index) {
        const QList<QWidget*> rows = pane.phoneRows();
        return index < rows.size() ? qobject_cast<PhoneNoteRow*>(rows.at(index)) : nullptr;
    }

    // Lets the Dashboard follow the inbox: it does so from the event loop.
    static void settle() { QCoreApplication::sendPostedEvents(); }

    // Gives text only when the pasteboard holds exactly one item with exactly one piece of data.
    // That data is decoded as UTF-8. Anything else gives an empty string, so a copy that wrote
    // more than one piece fails the comparison.
    static QString copied(FakePlatform& platform) {
        const Pasteboard::Snapshot items = platform.pasteboard.snapshot();
        return items.size() == 1 && items.constFirst().size() == 1
                   ? QString::fromUtf8(items.constFirst().constFirst().second)
                   : QString();
    }

    // Members are built in declaration order. The fake platform exists before any store, folder
    // exists before defaults and the stores ask it for paths, and defaults exists before history,
    // which is handed it.
    ScopedFakePlatform platform;
    TempFolder folder;
    Defaults defaults{folder.file(QStringLiteral("defaults.json"))};
    StatsStore stats{folder.file(QStringLiteral("data"))};
    HistoryStore history{folder.file(QStringLiteral("data")), defaults, [] { return kNow; }};
    FakePhoneNotesInbox inbox;
    FakeNoteTarget target;
    ManualTimers timers;
};

// Without history or phone notes, neither section exists at all; both accessors return null.
// Setting userName afterwards changes the greeting on the open pane, without reopening it.
TEST_F(DashboardTest, EmptyStoresShowOnlyTheGreetingAndTheCard) {
    auto pane = open();
    EXPECT_EQ(pane->greetingLine()->text(), DashboardPane::greeting(10, QStringLiteral("Robin")));
    EXPECT_EQ(pane->heroCard()->statistics()->text(),
              QStringLiteral("Dictate anywhere with a double-tap. Your stats will build here."));
    EXPECT_TRUE(pane->heroCard()->headline()->text().contains(QStringLiteral(">0m<")));
    EXPECT_EQ(pane->phoneSection(), nullptr);
    EXPECT_EQ(pane->recentSection(), nullptr);

    defaults.set(QStringLiteral("userName"), QStringLiteral("Sam"));
    EXPECT_EQ(pane->greetingLine()->text(), DashboardPane::greeting(10, QStringLiteral("Sam")));
}

// Markup in a dictation shows as its own characters, because the label is plain text. The ages are
// measured from kNow: 5 minutes and 120 minutes read as "5 minutes ago" and "2 hours ago". An
// entry with no translation gets no language switch.
TEST_F(DashboardTest, DictationsShowAsPlainTextWithTheirAgeAndApplication) {
    history.setEntries(
        {entry(QStringLiteral("<b>not bold</b>"), 5, QStringLiteral("Editor")), entry(QStringLiteral("older"), 120)});
    auto pane = open();
    ASSERT_EQ(pane->recentRows().size(), 2);
    RecentDictationRow* first = row(*pane, QStringLiteral("<b>not bold</b>"));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->text()->textFormat(), Qt::PlainText);
    EXPECT_EQ(first->when()->text(), QStringLiteral("5 minutes ago"));
    EXPECT_EQ(first->languageSwitch(), nullptr);
    EXPECT_EQ(row(*pane, QStringLiteral("older"))->when()->text(), QStringLiteral("2 hours ago"));
}

// A switch appears only when the entry has an original. The entry whose original is set to a null
// string gets none. The switch's label names the other wording, while the note under it names the
// one shown.
TEST_F(DashboardTest, ATranslatedDictationSwitchesBetweenTypedAndSpoken) {
    HistoryEntry translated = entry(QStringLiteral("Guten Morgen"), 1);
    translated.original = QStringLiteral("good morning");
    translated.translatedTo = QStringLiteral("de");
    HistoryEntry emptyOriginal = entry(QStringLiteral("kept"), 2);
    emptyOriginal.original = QString();
    history.setEntries({translated, emptyOriginal});
    auto pane = open();
    RecentDictationRow* typed = row(*pane, QStringLiteral("Guten Morgen"));
    ASSERT_NE(typed, nullptr);
    ASSERT_NE(typed->languageSwitch(), nullptr);
    EXPECT_EQ(typed->languageSwitch()->onSegment()->text(), QStringLiteral("As spoken"));
    EXPECT_EQ(typed->switchNote()->text(), QStringLiteral("What was typed"));
    EXPECT_EQ(row(*pane, QStringLiteral("kept"))->languageSwitch(), nullptr);

    // Switching to spoken shows the original. Copy then takes that shown wording, not the typed
    // one, and announces "Copied".
    typed->languageSwitch()->onSegment()->click();
    EXPECT_EQ(typed->text()->text(), QStringLiteral("good morning"));
    EXPECT_EQ(typed->switchNote()->text(), QStringLiteral("What you said"));
    typed->copyButton()->click();
    EXPECT_EQ(copied(platform), QStringLiteral("good morning"));
    EXPECT_EQ(platform.announcer.announcements.constLast().text, QStringLiteral("Copied"));

    // The choice survives a redraw of the list.
    defaults.set(QStringLiteral("paperTheme"), true);
    EXPECT_EQ(row(*pane, QStringLiteral("good morning"))->languageSwitch()->isOn(), true);
}

// Timeline. The first copy happens at 0 ms and its row's age label reads "Copied". The second copy
// at 1000 ms puts the first row back to its age at once. At 1400 ms the first copy's own timer
// ends, and it must leave the second row's "Copied" in place. By 2400 ms the second copy's timer
// has ended too.
TEST_F(DashboardTest, ACopyTimerNeverClearsANewerCopy) {
    history.setEntries({entry(QStringLiteral("first"), 1), entry(QStringLiteral("second"), 2)});
    auto pane = open();
    row(*pane, QStringLiteral("first"))->copyButton()->click();
    EXPECT_EQ(row(*pane, QStringLiteral("first"))->when()->text(), QStringLiteral("Copied"));
    timers.advance(1000ms);
    row(*pane, QStringLiteral("second"))->copyButton()->click();
    EXPECT_EQ(row(*pane, QStringLiteral("first"))->when()->text(), QStringLiteral("1 minute ago"));
    timers.advance(400ms); // the first copy's timer runs out
    EXPECT_EQ(row(*pane, QStringLiteral("second"))->when()->text(), QStringLiteral("Copied"));
    EXPECT_EQ(row(*pane, QStringLiteral("second"))->copyButton()->accessibleName(), QStringLiteral("Copied"));
    timers.advance(1000ms);
    EXPECT_EQ(row(*pane, QStringLiteral("second"))->when()->text(), QStringLiteral("2 minutes ago"));
    EXPECT_EQ(copied(platform), QStringLiteral("second"));
}

// Clearing writes an empty JSON array to data/history.json and removes the whole section, not just
// its rows.
TEST_F(DashboardTest, ClearingTheHistoryEmptiesTheFileAndTheSection) {
    history.record(entry(QStringLiteral("private words"), 1));
    auto pane = open();
    ASSERT_NE(pane->clearHistory(), nullptr);
    pane->clearHistory()->click();
    EXPECT_TRUE(history.entries().isEmpty());
    EXPECT_EQ(pane->recentSection(), nullptr);
    EXPECT_EQ(folder.read(QStringLiteral("data/history.json")), QByteArray("[]"));
}

// The entry was already on disk, as kept shows. With the file moved away and a folder holding a
// child sitting at its path, the empty list cannot be written. The store keeps its one entry, and
// the pane keeps the section and the row.
TEST_F(DashboardTest, AHistoryThatCannotBeWrittenIsNotShownAsCleared) {
    history.record(entry(QStringLiteral("private words"), 1));
    // The entry is on disk before the file is moved away below.
    history.finishWrites();
    auto pane = open();
    // A folder where the new file would go: the write cannot replace it.
    const QString file = folder.file(QStringLiteral("data/history.json"));
    const QByteArray kept = folder.read(QStringLiteral("data/history.json"));
    ASSERT_TRUE(QFile::rename(file, file + QStringLiteral(".kept")));
    ASSERT_TRUE(QDir().mkpath(file + QStringLiteral("/blocker")));
    pane->clearHistory()->click();
    EXPECT_EQ(history.entries().size(), 1);
    ASSERT_NE(pane->recentSection(), nullptr);
    EXPECT_NE(row(*pane, QStringLiteral("private words")), nullptr);
    EXPECT_TRUE(kept.contains("private words"));
}

// The switch's note names cleanedBy. The second note has an original but no cleanedBy, and it gets
// no switch. Its markup shows as plain characters.
TEST_F(DashboardTest, PhoneNotesSwitchWordingAndCopyAndSendTheShownText) {
    PhoneNote cleaned = phoneNote(QStringLiteral("Buy milk and eggs."));
    cleaned.original = QStringLiteral("buy um milk and eggs");
    cleaned.cleanedBy = QStringLiteral("Notes");
    PhoneNote plain = phoneNote(QStringLiteral("<i>call</i> the plumber"));
    plain.original = QStringLiteral("only original");
    inbox.accept({cleaned, plain});
    target.pinned = QStringLiteral("org.example.editor");
    target.appName = QStringLiteral("Editor");
    auto pane = open();
    ASSERT_EQ(pane->phoneRows().size(), 2);
    PhoneNoteRow* first = noteRow(*pane, 0);
    ASSERT_NE(first->wordingSwitch(), nullptr);
    EXPECT_EQ(first->switchNote()->text(), QStringLiteral("Notes mode, with your dictionary"));
    EXPECT_EQ(noteRow(*pane, 1)->wordingSwitch(), nullptr);
    EXPECT_EQ(noteRow(*pane, 1)->text()->text(), QStringLiteral("<i>call</i> the plumber"));
    EXPECT_EQ(noteRow(*pane, 1)->text()->textFormat(), Qt::PlainText);

    // After switching to the original, copy and send both take the original. The title sent is
    // still the six-word title of the cleaned text, and sending leaves both notes in the inbox.
    first->wordingSwitch()->onSegment()->click();
    EXPECT_EQ(first->text()->text(), QStringLiteral("buy um milk and eggs"));
    EXPECT_EQ(first->switchNote()->text(), QStringLiteral("Straight from the iPhone"));
    first->copyButton()->click();
    EXPECT_EQ(copied(platform), QStringLiteral("buy um milk and eggs"));
    EXPECT_EQ(first->sendButton()->text(), QStringLiteral("Insert into Editor"));
    first->sendButton()->click();
    EXPECT_EQ(target.sentTexts, QStringList({QStringLiteral("buy um milk and eggs")}));
    EXPECT_EQ(target.sentTitles, QStringList({QStringLiteral("Buy milk and eggs.")}));
    EXPECT_EQ(inbox.notes().size(), 2);
}

// Checks that a row shows only a bounded prefix, while copy, send and the full-text window work on
// the whole note.
TEST_F(DashboardTest, ANoteOfMegabytesShowsWhatARowHoldsAndTheWholeTextWhereTheUserOpensIt) {
    // A label laid the whole of a 4 MiB note out on the GUI thread, which
    // then heard nothing for a quarter of an hour.
    const QString words = QStringLiteral("the quick brown fox jumps over the lazy dog ");
    const QString text = words.repeated(20'000) + QLatin1Char('\n') + QString(600'000, QLatin1Char('x'))
                         + QLatin1Char('\n') + words.repeated(15'000);
    // 44 characters times 20,000, plus 600,000, plus 44 times 15,000, plus two line breaks, is
    // 2,140,002 characters. At two bytes each that is 4,280,004 bytes, just over the 4,194,304 of
    // 4 MiB.
    ASSERT_GE(text.size() * qsizetype(sizeof(QChar)), 4 * 1024 * 1024);
    const PhoneNote paragraphs = phoneNote(text);
    const PhoneNote oneWord = phoneNote(QString(3'000'000, QLatin1Char('y')));
    const PhoneNote brief = phoneNote(QStringLiteral("call the plumber"));
    inbox.accept({paragraphs, oneWord, brief});
    target.pinned = QStringLiteral("org.example.editor");
    auto pane = open();
    ASSERT_EQ(pane->phoneRows().size(), 3);
    PhoneNoteRow* row = noteRow(*pane, 0);
    const QString shown = row->text()->text();
    // The row's text is at most kTextCharacters plus one ellipsis character. With the ellipsis
    // removed, it must be the start of the whole note.
    EXPECT_LE(shown.size(), PhoneNoteRow::kTextCharacters + 1);
    EXPECT_TRUE(text.startsWith(shown.chopped(1)) && shown.endsWith(QChar(0x2026))) << shown.left(80).toStdString();
    // The first six words of the long note, cut with an ellipsis. The single 3,000,000-character
    // word has no word break, so its title is cut at kTitleCharacters instead.
    EXPECT_EQ(row->title()->text(), QStringLiteral("the quick brown fox jumps over\u2026"));
    EXPECT_EQ(noteRow(*pane, 1)->title()->text(),
              QString(PhoneNoteRow::kTitleCharacters, QLatin1Char('y')) + QChar(0x2026));
    EXPECT_LE(noteRow(*pane, 1)->text()->text().size(), PhoneNoteRow::kTextCharacters + 1);
    // The button for the whole text shows only on a note that was cut. The short third note shows
    // no such button.
    EXPECT_TRUE(row->wholeButton()->isVisibleTo(row));
    EXPECT_FALSE(noteRow(*pane, 2)->wholeButton()->isVisibleTo(noteRow(*pane, 2))) << "a short note shows whole";

    // Copy and send take the whole note, not what the row shows.
    row->copyButton()->click();
    // This compares with == inside EXPECT_TRUE, so a failure prints two sizes instead of megabytes
    // of text.
    EXPECT_TRUE(copied(platform) == text) << "copied " << copied(platform).size() << " of " << text.size();
    row->sendButton()->click();
    ASSERT_EQ(target.sentTexts.size(), 1);
    EXPECT_TRUE(target.sentTexts[0] == text);

    // The whole text opens in a window that fills a piece at a time.
    row->wholeButton()->click();
    // The window is looked for among the pane's children, and exactly one must exist after a
    // single click.
    const QList<NoteTextWindow*> windows = pane->findChildren<NoteTextWindow*>();
    ASSERT_EQ(windows.size(), 1);
    NoteTextWindow* window = windows[0];
    // Right after opening, the window is not yet filled, and its document holds fewer characters
    // than the note. The test then waits up to 60 s for the rest.
    EXPECT_FALSE(window->isFilled()) << "laid out in one go";
    EXPECT_LT(window->view()->document()->characterCount(), text.size());
    ASSERT_TRUE(QTest::qWaitFor([window] { return window->isFilled(); }, 60'000));
    QString inView = window->view()->toPlainText();
    // Line breaks are removed from both sides before comparing, because the window may break long
    // lines. Each block's length counts its block separator, so one is taken off before it is held
    // to kLineLength.
    EXPECT_TRUE(inView.remove(QLatin1Char('\n')) == QString(text).remove(QLatin1Char('\n')))
        << "the view holds " << inView.size() << " characters besides its line breaks, of " << text.size();
    int longest = 0;
    for (QTextBlock block = window->view()->document()->begin(); block.isValid(); block = block.next())
        longest = std::max(longest, block.length() - 1);
    EXPECT_LE(longest, NoteTextWindow::kLineLength);
}

// With a pinned target but no appName, the button reads "Insert where the cursor is". A failure
// without an error text shows the default line, on the sent row only. A later failure moves the
// line to the new row, and a success clears it.
TEST_F(DashboardTest, AFailedSendShowsItsLineUntilALaterSendSucceeds) {
    inbox.accept({phoneNote(QStringLiteral("one")), phoneNote(QStringLiteral("two"))});
    target.pinned = QStringLiteral("org.example.editor");
    target.delivers = false;
    auto pane = open();
    noteRow(*pane, 0)->sendButton()->click();
    ASSERT_NE(noteRow(*pane, 0)->failure(), nullptr);
    EXPECT_EQ(noteRow(*pane, 0)->failure()->text(),
              QStringLiteral("Could not reach that app. The note is still here, and the text is on your clipboard."));
    EXPECT_EQ(noteRow(*pane, 1)->failure(), nullptr);
    EXPECT_EQ(noteRow(*pane, 0)->sendButton()->text(), QStringLiteral("Insert where the cursor is"));

    target.error = QStringLiteral("Notes needs permission.");
    noteRow(*pane, 1)->sendButton()->click();
    EXPECT_EQ(noteRow(*pane, 0)->failure(), nullptr);
    EXPECT_EQ(noteRow(*pane, 1)->failure()->text(), QStringLiteral("Notes needs permission."));

    target.delivers = true;
    noteRow(*pane, 0)->sendButton()->click();
    EXPECT_EQ(noteRow(*pane, 1)->failure(), nullptr);
}

// With no pinned target, the button asks the target to choose an app once, and no change button
// exists. Pinning the Notes identifier and emitting changed adds a folder button. Its label reads
// the notesFolder default as it changes.
TEST_F(DashboardTest, TheActionRowFollowsWhereNotesGo) {
    inbox.accept({phoneNote(QStringLiteral("one"))});
    auto pane = open();
    EXPECT_EQ(noteRow(*pane, 0)->sendButton()->text(), QStringLiteral("Choose where these go\u2026"));
    noteRow(*pane, 0)->sendButton()->click();
    EXPECT_EQ(target.appChoices, 1);
    EXPECT_EQ(noteRow(*pane, 0)->changeButton(), nullptr);

    target.pinned = NoteTarget::kNotesIdentifier;
    emit target.changed();
    ASSERT_NE(noteRow(*pane, 0)->folderButton(), nullptr);
    EXPECT_EQ(noteRow(*pane, 0)->folderButton()->text(), QStringLiteral("Folder\u2026"));
    defaults.set(QStringLiteral("notesFolder"), QStringLiteral("Phone"));
    EXPECT_EQ(noteRow(*pane, 0)->folderButton()->text(), QStringLiteral("Folder: Phone"));
    noteRow(*pane, 0)->folderButton()->click();
    EXPECT_EQ(target.folderChoices, 1);
}

// Timeline. Three notes arrive at 0 s and one more at 4 s; the badge then shows the newer batch's
// count. At 6.1 s the first batch ends and one note still counts as just arrived. At 10.1 s, six
// seconds after the second batch, none count and the badge hides.
TEST_F(DashboardTest, TheArrivalBadgeLastsSixSecondsAndANewerBatchKeepsItsOwn) {
    auto pane = open();
    inbox.accept({phoneNote(QStringLiteral("a")), phoneNote(QStringLiteral("b")), phoneNote(QStringLiteral("c"))});
    settle();
    ASSERT_NE(pane->arrivalBadge(), nullptr);
    EXPECT_TRUE(pane->arrivalBadge()->isVisible());
    EXPECT_EQ(pane->arrivalBadge()->text(), QStringLiteral("3 just arrived"));
    timers.advance(4s);
    inbox.accept({phoneNote(QStringLiteral("d"))});
    settle();
    EXPECT_EQ(pane->arrivalBadge()->text(), QStringLiteral("1 just arrived"));
    timers.advance(2s + 100ms); // the first batch's six seconds are over
    EXPECT_EQ(inbox.justArrived(), 1);
    timers.advance(4s);
    EXPECT_EQ(inbox.justArrived(), 0);
    EXPECT_FALSE(pane->arrivalBadge()->isVisible());
}

// A rewritten note at 2 s, a dismissal at 4 s and a target change are not arrivals. The badge
// keeps "2 just arrived" and its single timer ends at 6.1 s. Only one delay of kArrivalBadge was
// ever asked of the timers.
TEST_F(DashboardTest, TheArrivalBadgeKeepsOneTimerWhileTheListChangesUnderIt) {
    auto pane = open();
    PhoneNote first = phoneNote(QStringLiteral("milk um eggs"));
    const PhoneNote second = phoneNote(QStringLiteral("call the plumber"));
    inbox.accept({first, second});
    settle();
    ASSERT_NE(pane->arrivalBadge(), nullptr);
    EXPECT_EQ(pane->arrivalBadge()->text(), QStringLiteral("2 just arrived"));

    // The polish pass rewrites a note, the user dismisses the other, and the
    // notes' destination changes: none of it is a new arrival.
    timers.advance(2s);
    first.text = QStringLiteral("Milk and eggs.");
    inbox.replaceNote(first);
    settle();
    timers.advance(2s);
    noteRow(*pane, 1)->dismissButton()->click();
    settle();
    target.pinned = NoteTarget::kNotesIdentifier;
    emit target.changed();
    settle();
    EXPECT_EQ(pane->arrivalBadge()->text(), QStringLiteral("2 just arrived"));

    timers.advance(2s + 100ms); // six seconds after the arrival
    EXPECT_EQ(inbox.justArrived(), 0);
    EXPECT_FALSE(pane->arrivalBadge()->isVisible());
    EXPECT_EQ(std::count(timers.delays.begin(), timers.delays.end(), DashboardPane::kArrivalBadge), 1);
}

// Hiding the pane clears the inbox's just-arrived count right away, without waiting for the
// badge's timer.
TEST_F(DashboardTest, LeavingTheDashboardEndsTheBadgeAtOnce) {
    auto pane = open();
    inbox.accept({phoneNote(QStringLiteral("a"))});
    pane->hide();
    EXPECT_EQ(inbox.justArrived(), 0);
}

// Dismissing removes one note from the inbox and one row. Clear-all asks the inbox to clear
// exactly once, and the phone section is then removed.
TEST_F(DashboardTest, ClearAllAndDismissEmptyTheInboxAndTheSectionGoes) {
    inbox.accept({phoneNote(QStringLiteral("a")), phoneNote(QStringLiteral("b"))});
    auto pane = open();
    noteRow(*pane, 0)->dismissButton()->click();
    settle();
    EXPECT_EQ(inbox.notes().size(), 1);
    EXPECT_EQ(pane->phoneRows().size(), 1);
    ASSERT_NE(pane->clearPhoneNotes(), nullptr);
    pane->clearPhoneNotes()->click();
    settle();
    EXPECT_EQ(inbox.clears, 1);
    EXPECT_EQ(pane->phoneSection(), nullptr);
}

// The two new notes lead the list in the order they came. The three rows made before are the same
// widgets, not rebuilt.
TEST_F(DashboardTest, ArrivingNotesAddTheirRowsAfterTheInboxHasAnsweredAndTheOtherRowsStay) {
    PhoneNote edited = phoneNote(QStringLiteral("first draft"));
    const PhoneNote kept = phoneNote(QStringLiteral("kept as it is"));
    const PhoneNote dismissed = phoneNote(QStringLiteral("going"));
    inbox.accept({edited, kept, dismissed});
    auto pane = open();
    const QList<QWidget*> before = pane->phoneRows();
    ASSERT_EQ(before.size(), 3);

    inbox.accept({phoneNote(QStringLiteral("New one")), phoneNote(QStringLiteral("New two"))});
    // The inbox's signal returns before any row is made: a phone's receipt does not wait.
    EXPECT_EQ(pane->phoneRows(), before);
    settle();
    QList<QWidget*> after = pane->phoneRows();
    ASSERT_EQ(after.size(), 5);
    EXPECT_EQ(noteRow(*pane, 0)->text()->text(), QStringLiteral("New one"));
    EXPECT_EQ(noteRow(*pane, 1)->text()->text(), QStringLiteral("New two"));
    EXPECT_EQ(after.mid(2), before);

    // A changed note gets a new row, a removed one loses its row; the rest stay.
    inbox.remove(dismissed);
    // A replaced note gets a new widget in the same place, a removed one loses its row, and the
    // untouched row stays the same widget. The list goes from 5 to 4 rows.
    edited.text = QStringLiteral("Final Draft");
    inbox.replaceNote(edited);
    settle();
    after = pane->phoneRows();
    ASSERT_EQ(after.size(), 4);
    EXPECT_EQ(noteRow(*pane, 2)->text()->text(), QStringLiteral("Final Draft"));
    EXPECT_NE(after[2], before[0]);
    EXPECT_EQ(after[3], before[1]);
    EXPECT_EQ(noteRow(*pane, 3)->text()->text(), QStringLiteral("kept as it is"));
}

// The texts the rows made show, in their order.
template <typename Row> QStringList shownTexts(const QList<Row*>& rows) {
    // Reads each row through DashboardCard's text label, so one helper serves phone rows and
    // dictation rows.
    QStringList texts;
    for (Row* row : rows)
        texts << static_cast<DashboardCard*>(row)->text()->text();
    return texts;
}

// `count` texts "`stem` N" from `from` on.
QStringList numbered(const QString& stem, int from, qsizetype count) {
    // The stem carries a %1 placeholder; numbered("note %1", 0, 3) gives note 0, note 1, note 2.
    QStringList texts;
    for (int n = from; n < from + count; ++n)
        texts << stem.arg(n);
    return texts;
}

// With 150 notes and 120 dictations, only rows near the screen may exist. At the top there are
// fewer than 30, all notes and in order. At the end there are the last dictations through
// dictation 119, which is 119 minutes old and so comes last. Notes that arrive while the end shows
// must lead the list once the top is shown again.
TEST_F(DashboardTest, RowsAreMadeNearTheScreenInOrderOnceEachAndFollowItToTheEnd) {
    QList<PhoneNote> waiting;
    for (int n = 0; n < 150; ++n)
        waiting.append(phoneNote(QStringLiteral("note %1").arg(n)));
    inbox.accept(waiting);
    QList<HistoryEntry> entries;
    for (int n = 0; n < 120; ++n)
        entries.append(entry(QStringLiteral("dictation %1").arg(n), n));
    history.setEntries(entries);
    auto pane = open();
    // The pane reports hasWork while rows or heights are still pending; this waits up to 10 s for
    // it to finish.
    const auto settled = [&] { return QTest::qWaitFor([&] { return !pane->hasWork(); }, 10000); };
    ASSERT_TRUE(settled());
    QScrollBar* bar = pane->verticalScrollBar();

    // The top: the newest notes, one after the other, and nothing far below.
    QStringList made = shownTexts(pane->phoneRows());
    ASSERT_FALSE(made.isEmpty());
    EXPECT_LT(made.size(), 30) << "rows far out of sight were made";
    EXPECT_EQ(made, numbered(QStringLiteral("note %1"), 0, made.size()));
    EXPECT_TRUE(pane->recentRows().isEmpty());

    // The end: the oldest dictations up to the last, on screen, and the
    // notes' rows gone.
    bar->triggerAction(QAbstractSlider::SliderToMaximum);
    ASSERT_TRUE(settled());
    ASSERT_EQ(bar->value(), bar->maximum());
    made = shownTexts(pane->recentRows());
    ASSERT_FALSE(made.isEmpty());
    EXPECT_EQ(made, numbered(QStringLiteral("dictation %1"), int(120 - made.size()), made.size()));
    const QWidget* last = pane->recentRows().constLast();
    // The bottom edge of the last dictation row, in viewport coordinates, must be within the
    // viewport, so the list really reaches its end.
    EXPECT_LE(last->mapTo(pane->viewport(), QPoint(0, last->height())).y(), pane->viewport()->height());
    EXPECT_TRUE(pane->phoneRows().isEmpty()) << "rows a page of notes above the screen were kept";

    // Notes that arrive while the end shows lead the list once each, in order.
    inbox.accept({phoneNote(QStringLiteral("Newest")), phoneNote(QStringLiteral("Second"))});
    settle();
    inbox.accept({phoneNote(QStringLiteral("Newer still"))});
    settle();
    bar->triggerAction(QAbstractSlider::SliderToMinimum);
    ASSERT_TRUE(settled());
    made = shownTexts(pane->phoneRows());
    ASSERT_GE(made.size(), 5);
    EXPECT_EQ(made.first(5),
              QStringList({QStringLiteral("Newer still"), QStringLiteral("Newest"), QStringLiteral("Second"),
                           QStringLiteral("note 0"), QStringLiteral("note 1")}));
    // Past the three arrivals, the made rows must run note 0, note 1 and so on with no gap or
    // repeat.
    EXPECT_EQ(made.mid(3), numbered(QStringLiteral("note %1"), 0, made.size() - 3));
}

// Ten notes arrive one at a time while the first rows of 300 are being made. The newest arrival
// comes first, so the expected order is arrived 9 down to arrived 0, then note 0 onward, each
// exactly once.
TEST_F(DashboardTest, NotesArrivingAsTheDashboardOpensShowOnceEachInOrder) {
    QList<PhoneNote> waiting;
    for (int n = 0; n < 300; ++n)
        waiting.append(phoneNote(QStringLiteral("note %1").arg(n)));
    inbox.accept(waiting);
    auto pane = std::make_unique<DashboardPane>(services());
    pane->resize(900, 700);
    pane->show();
    // One at a time, between the turns in which the page makes its first rows.
    for (int n = 0; n < 10; ++n) {
        inbox.accept({phoneNote(QStringLiteral("arrived %1").arg(n))});
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pane->hasWork(); }, 10000));
    const QStringList made = shownTexts(pane->phoneRows());
    ASSERT_GT(made.size(), 10);
    QStringList expected;
    for (int n = 9; n >= 0; --n)
        expected << QStringLiteral("arrived %1").arg(n);
    expected << numbered(QStringLiteral("note %1"), 0, made.size() - 10);
    EXPECT_EQ(made, expected);
}

// Every third of the 1500 notes is seven sentences long and the rest are one, so estimated and
// measured heights differ. The page is scrolled to half while measuring is still going on. The row
// at the top and its offset must be the same once measuring has finished.
TEST_F(DashboardTest, RowsOnScreenStayInPlaceWhileTheHeightsAboveThemAreMeasured) {
    // Notes of one line and of eight in turn: the heights measured after the
    // page first shows differ from those it takes for them before.
    QList<PhoneNote> waiting;
    const QString sentence = QStringLiteral("Walk the dog before nine, then call the garage about the brakes. ");
    for (int n = 0; n < 1500; ++n)
        waiting.append(phoneNote(QStringLiteral("note %1: ").arg(n) + sentence.repeated(n % 3 == 0 ? 7 : 1)));
    inbox.accept(waiting);
    auto pane = open();
    QScrollBar* bar = pane->verticalScrollBar();
    // Well down the list as soon as the page has room to scroll, as a user who
    // drags the bar while the page is still measuring.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->maximum() > 0; }, 5000));
    ASSERT_TRUE(pane->hasWork()) << "every height was measured before the page could be scrolled";
    bar->setSliderPosition(bar->maximum() / 2);
    // The note at the top of the screen and how far its row starts above it.
    const auto topRow = [&]() -> std::pair<std::string, int> {
        for (QWidget* row : pane->phoneRows()) {
            const int y = row->mapTo(pane->viewport(), QPoint(0, 0)).y();
            if (y + row->height() > 0)
                return {static_cast<PhoneNoteRow*>(row)->note().text.left(9).toStdString(), y};
        }
        return {};
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return !topRow().first.empty(); }, 5000));
    const std::pair<std::string, int> before = topRow();
    ASSERT_TRUE(pane->hasWork()) << "every height was measured before the test could look";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pane->hasWork(); }, 20000));
    EXPECT_EQ(topRow(), before);
}

// Turning paperTheme on restyles the rows that already exist, both dictation and phone rows,
// without reopening the pane.
TEST_F(DashboardTest, ThePaperThemeRestylesEveryRowAtOnce) {
    history.setEntries({entry(QStringLiteral("one"), 1)});
    inbox.accept({phoneNote(QStringLiteral("note"))});
    auto pane = open();
    EXPECT_FALSE(pane->recentRows().constFirst()->paper());
    defaults.set(QStringLiteral("paperTheme"), true);
    EXPECT_TRUE(pane->recentRows().constFirst()->paper());
    EXPECT_TRUE(noteRow(*pane, 0)->paper());
}

// The third total is 1234 words at 142 wpm expressed in seconds, about 521.4. The rate line reads
// 142 wpm back from it, and the pane follows setTotals without reopening.
TEST_F(DashboardTest, TheCardFollowsTheStatistics) {
    auto pane = open();
    stats.setTotals({1234, 10, 1234 / 142.0 * 60});
    EXPECT_TRUE(
        pane->heroCard()->statistics()->text().endsWith(QStringLiteral(" at 142 wpm, about 4 pages of writing.")));
    EXPECT_TRUE(pane->heroCard()->headline()->text().contains(QStringLiteral(">22m<")));
}

// The main window's view on these stores, counting the Dashboards it has made.
struct DashboardView {
    // Dashboard panes are built through services and counted in made; every other pane gets its
    // title page. app is declared before view, so it exists when view is built with it.
    explicit DashboardView(std::function<DashboardServices()> services)
        : view(
            app,
            [this, services](MainWindowPane pane) -> QWidget* {
                if (pane != MainWindowPane::Dashboard)
                    return MainWindowView::titlePage(pane);
                ++made;
                return new DashboardPane(services());
            },
            true) {
        view.resize(1000, 700);
    }
    AppState app;
    int made = 0;
    MainWindowView view;
};

// An entry 59.9 s old reads "59 seconds ago" on the Dashboard made ahead while the view is hidden.
// After the 150 ms wait, showing the view must use that same pane and bring both its dictation and
// phone rows to "1 minute ago".
TEST_F(DashboardTest, AViewHiddenOnTheDashboardMakesTheNextOneAtOnceAndItsRowsTellTheirAgeWhenShown) {
    HistoryEntry recent = entry(QStringLiteral("just now"), 0);
    recent.date = kNow.addMSecs(-59'900);
    history.setEntries({recent});
    PhoneNote note = phoneNote(QStringLiteral("from the phone"));
    note.captured = kNow.addMSecs(-59'900);
    inbox.accept({note});
    inbox.setJustArrived(0);
    DashboardView shown([this] { return services(); });
    shown.view.show();
    ASSERT_EQ(shown.made, 1);

    shown.view.hide();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(shown.made, 2) << "the next Dashboard is made as soon as the view is hidden";
    auto* ahead = shown.view.findChild<DashboardPane*>();
    ASSERT_NE(ahead, nullptr);
    EXPECT_FALSE(ahead->isVisible());
    ASSERT_EQ(ahead->recentRows().size(), 1);
    EXPECT_EQ(ahead->recentRows().constFirst()->when()->text(), QStringLiteral("59 seconds ago"));

    // Time passes before the window opens again: the rows tell the age they have then.
    QTest::qWait(150);
    shown.view.show();
    EXPECT_EQ(shown.made, 2);
    EXPECT_EQ(shown.view.page(), ahead);
    EXPECT_TRUE(ahead->isVisible());
    EXPECT_EQ(ahead->recentRows().constFirst()->when()->text(), QStringLiteral("1 minute ago"));
    ASSERT_NE(noteRow(*ahead, 0), nullptr);
    EXPECT_EQ(noteRow(*ahead, 0)->age()->text(), QStringLiteral("1 minute ago"));
}

// The pane made ahead while the window is closed takes in a new dictation and two notes. Opening
// on General must keep them counted as just arrived. Choosing the Dashboard in the sidebar then
// shows that same pane, with no third one made and the badge reading 2.
TEST_F(DashboardTest, ADashboardMadeAheadFollowsTheStoresAndOpeningAnotherPageLeavesNewNotesUnseen) {
    DashboardView shown([this] { return services(); });
    shown.view.show();
    shown.view.hide();
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(shown.made, 2);

    // While the window is closed: a dictation, and notes from the phone.
    history.setEntries({entry(QStringLiteral("dictated while closed"), 2)});
    inbox.accept({phoneNote(QStringLiteral("a")), phoneNote(QStringLiteral("b"))});
    settle();
    ASSERT_EQ(inbox.justArrived(), 2);

    // Opening on another page neither shows nor throws away the Dashboard, so
    // the notes still count as new.
    shown.app.setRequestedPane(MainWindowPane::General);
    shown.view.show();
    EXPECT_EQ(shown.view.pane(), MainWindowPane::General);
    EXPECT_EQ(inbox.justArrived(), 2);

    shown.view.sidebar()->setCurrentRow(int(shown.view.sidebarPanes().indexOf(MainWindowPane::Dashboard)));
    EXPECT_EQ(shown.made, 2);
    auto* dashboard = qobject_cast<DashboardPane*>(shown.view.page());
    ASSERT_NE(dashboard, nullptr);
    ASSERT_EQ(dashboard->recentRows().size(), 1);
    EXPECT_EQ(dashboard->recentRows().constFirst()->when()->text(), QStringLiteral("2 minutes ago"));
    EXPECT_EQ(dashboard->phoneRows().size(), 2);
    ASSERT_NE(dashboard->arrivalBadge(), nullptr);
    EXPECT_EQ(dashboard->arrivalBadge()->text(), QStringLiteral("2 just arrived"));
}

} // namespace
