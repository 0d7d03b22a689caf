/*
 * Drives PasteService through fake pasteboards, a fake key synthesizer and a manual scheduler, so
 * a delayed task runs only when a test calls runNext. A paste writes the text to the clipboard,
 * marked transient unless keepDictationOnClipboard is set, and posts a paste keystroke. When not
 * kept, the user's snapshot comes back at the later of the target's fetch and a 400 ms task, or at
 * a capped later task. Tests cover copies by other apps, overlapping pastes, quitting, held keys,
 * refused writes, and terminals pasting from the PRIMARY selection.
 */
#include "insertion/PasteService.h"

#include "support/Defaults.h"
#include "support/FakePlatform.h"

#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <chrono>

using namespace std::chrono_literals;

namespace {

// Collects the scheduled tasks so that a test runs them when it chooses.
class ManualSchedule {
public:
    // setScheduler returns the scheduler it replaces. The constructor keeps that one for the
    // destructor, and in between every delayed task lands in pending with its delay instead of
    // running.
    ManualSchedule()
        : m_previous(PasteService::setScheduler([this](std::chrono::milliseconds delay, std::function<void()> task) {
              pending.push_back({delay, std::move(task)});
          })) {}
    // Runs what is left, so that no paste stays pending into the next test.
    ~ManualSchedule() {
        // Running a task can queue another (the 400 ms restore queues the cap), so the loop
        // rechecks emptiness each round rather than running a fixed count.
        while (!pending.empty())
            runNext();
        // Restored only after the drain, so tasks queued while draining still come to this
        // schedule.
        PasteService::setScheduler(std::move(m_previous));
    }

    // Runs the oldest pending task and returns its delay.
    std::chrono::milliseconds runNext() {
        // The task is moved out and erased before it runs, so a task that schedules another can
        // append to pending without disturbing the entry being run.
        auto [delay, task] = std::move(pending.front());
        pending.erase(pending.begin());
        task();
        return delay;
    }

    // Kept oldest first; tests rely on that order, for example the first paste's restore running
    // before the second's.
    std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> pending;

private:
    PasteService::Schedule m_previous;
};

// The user's clipboard holds three formats, so a restore is checked to bring back every one,
// binary image data included.
const Pasteboard::Snapshot kUserClipboard = {
    {{QStringLiteral("text/plain"), QByteArray("user text")},
     {QStringLiteral("text/html"), QByteArray("<b>user text</b>")},
     {QStringLiteral("image/png"), QByteArray("\x89PNG fake", 9)}},
};

class PasteServiceTest : public testing::Test {
protected:
    // Starts each test from the default setting and fills the fake clipboard with the user's
    // snapshot.
    PasteServiceTest() {
        Defaults::shared().remove(QStringLiteral("keepDictationOnClipboard"));
        fakes.pasteboard.items = kUserClipboard;
    }
    // Removed again so that the setting does not reach other tests through the shared Defaults.
    ~PasteServiceTest() override { Defaults::shared().remove(QStringLiteral("keepDictationOnClipboard")); }

    // keep(false) selects the put-back path: transient marking plus restore timers.
    void keep(bool value) { Defaults::shared().set(QStringLiteral("keepDictationOnClipboard"), value); }

    // A paste that goes out at once, finished, and the user's clipboard back
    // as it was before.
    void expectTheNextPasteAtOnce() {
        // Reads result() at once, so it expects a future already finished with Pasted. It then
        // runs the fetch and every timer, and resets the fakes so a loop's next round starts
        // clean.
        EXPECT_EQ(PasteService::paste(QStringLiteral("next")).result(), PasteService::Outcome::Pasted);
        EXPECT_EQ(fakes.keySynth.posted, QStringList{QStringLiteral("paste")});
        fakes.pasteboard.targetFetches();
        while (!timers.pending.empty())
            timers.runNext();
        fakes.keySynth.posted.clear();
        fakes.pasteboard.restores = 0;
        fakes.pasteboard.items = kUserClipboard;
    }

    // timers is declared after fakes, so it is destroyed first and drains leftover tasks while the
    // fake platform still exists.
    ScopedFakePlatform fakes;
    ManualSchedule timers;
};

// By default the text stays unmarked and no timer is scheduled, so nothing is ever put back.
TEST_F(PasteServiceTest, ByDefaultTheDictationStaysOnTheClipboardUnmarked) {
    PasteService::paste(QStringLiteral("Grüße, 👋"));
    EXPECT_EQ(fakes.pasteboard.plainText(), QStringLiteral("Grüße, 👋"));
    EXPECT_FALSE(fakes.pasteboard.isTransient());
    EXPECT_EQ(fakes.keySynth.posted, QStringList{QStringLiteral("paste")});
    EXPECT_TRUE(timers.pending.empty());

    // A value that is not a Boolean counts as keeping.
    Defaults::shared().set(QStringLiteral("keepDictationOnClipboard"), QStringLiteral("no"));
    PasteService::paste(QStringLiteral("third"));
    EXPECT_TRUE(timers.pending.empty());
    EXPECT_FALSE(fakes.pasteboard.isTransient());
}

// The first timer appears after the fetch, with the 400 ms restore delay; running it brings back
// all three formats exactly once.
TEST_F(PasteServiceTest, NotKeepingMarksTheTextAndRestoresEveryFormatOnceTheTargetTookIt) {
    keep(false);
    PasteService::paste(QStringLiteral("dictated"));
    EXPECT_EQ(fakes.pasteboard.plainText(), QStringLiteral("dictated"));
    EXPECT_TRUE(fakes.pasteboard.isTransient());

    fakes.pasteboard.targetFetches();
    ASSERT_EQ(timers.pending.size(), 1u);
    EXPECT_EQ(timers.runNext(), 400ms);
    EXPECT_EQ(fakes.pasteboard.items, kUserClipboard);
    EXPECT_EQ(fakes.pasteboard.restores, 1);

    timers.runNext(); // the cap finds the work done
    EXPECT_EQ(fakes.pasteboard.restores, 1);
}

// At 400 ms without a fetch nothing is restored, so a late target still gets the dictation; its
// fetch then restores at once, with no further timer.
TEST_F(PasteServiceTest, ASlowTargetGetsTheDictationNotTheEarlierClipboard) {
    keep(false);
    PasteService::paste(QStringLiteral("dictated"));
    timers.runNext(); // 0.4 s: the target has not asked yet
    EXPECT_EQ(fakes.pasteboard.plainText(), QStringLiteral("dictated"));

    fakes.pasteboard.targetFetches();
    EXPECT_EQ(fakes.pasteboard.items, kUserClipboard);
}

// After the 400 ms task, one cap task waits kRestoreCap minus kRestoreDelay more, so it fires
// kRestoreCap after the paste and restores even with no fetch.
TEST_F(PasteServiceTest, ATargetThatNeverAsksGetsTheClipboardBackAtTheCap) {
    keep(false);
    PasteService::paste(QStringLiteral("dictated"));
    timers.runNext();
    ASSERT_EQ(timers.pending.size(), 1u);
    EXPECT_EQ(timers.pending.front().first + PasteService::kRestoreDelay, PasteService::kRestoreCap);
    timers.runNext();
    EXPECT_EQ(fakes.pasteboard.items, kUserClipboard);
}

TEST_F(PasteServiceTest, ACopyByAnotherApplicationMeanwhileStays) {
    keep(false);
    PasteService::paste(QStringLiteral("dictated"));
    fakes.pasteboard.otherAppCopies(QStringLiteral("copied elsewhere"));
    timers.runNext();
    // A copy before the 400 ms task leaves no cap task and no restore.
    EXPECT_TRUE(timers.pending.empty());
    EXPECT_EQ(fakes.pasteboard.plainText(), QStringLiteral("copied elsewhere"));

    // The same when the copy comes after 0.4 s but before the target asked.
    PasteService::paste(QStringLiteral("dictated"));
    timers.runNext();
    fakes.pasteboard.otherAppCopies(QStringLiteral("later copy"));
    timers.runNext();
    EXPECT_EQ(fakes.pasteboard.plainText(), QStringLiteral("later copy"));
    // A copy after 400 ms but before the fetch wins as well, so restores stays 0 across both
    // cases.
    EXPECT_EQ(fakes.pasteboard.restores, 0);
}

// The second paste must not snapshot the first dictation as the user's clipboard: one restore
// brings back kUserClipboard.
TEST_F(PasteServiceTest, TwoQuickPastesPutBackTheUsersClipboardNotTheFirstDictation) {
    keep(false);
    PasteService::paste(QStringLiteral("first"));
    PasteService::paste(QStringLiteral("second"));
    fakes.pasteboard.targetFetches();
    timers.runNext(); // the first paste's restore: the clipboard moved on
    timers.runNext(); // the second paste's
    EXPECT_EQ(fakes.pasteboard.items, kUserClipboard);
    EXPECT_EQ(fakes.pasteboard.restores, 1);

    // Once restored, the next paste takes a fresh snapshot.
    fakes.pasteboard.otherAppCopies(QStringLiteral("new user text"));
    PasteService::paste(QStringLiteral("third"));
    fakes.pasteboard.targetFetches();
    while (!timers.pending.empty())
        timers.runNext();
    EXPECT_EQ(fakes.pasteboard.plainText(), QStringLiteral("new user text"));
}

// After the fetch, putBackBeforeQuit restores synchronously and returns a finished future; later
// timer tasks find the work done, so restores stays 1.
TEST_F(PasteServiceTest, AQuitPutsTheUsersClipboardBackAtOnceOnceTheTargetHasTheText) {
    keep(false);
    PasteService::paste(QStringLiteral("dictated"));
    fakes.pasteboard.targetFetches();
    const QFuture<void> back = PasteService::putBackBeforeQuit();
    EXPECT_TRUE(back.isFinished());
    EXPECT_EQ(fakes.pasteboard.items, kUserClipboard) << "no timer fires once the program has quit";
    while (!timers.pending.empty())
        timers.runNext();
    EXPECT_EQ(fakes.pasteboard.restores, 1);

    // A target still to fetch the text gets it first; the quit waits for the restore.
    PasteService::paste(QStringLiteral("dictated again"));
    // Before the fetch, the future stays unfinished and the dictation stays, even past the 400 ms
    // task; the fetch completes both.
    const QFuture<void> later = PasteService::putBackBeforeQuit();
    EXPECT_FALSE(later.isFinished());
    EXPECT_EQ(fakes.pasteboard.plainText(), QStringLiteral("dictated again"));
    timers.runNext();
    fakes.pasteboard.targetFetches();
    EXPECT_TRUE(later.isFinished());
    EXPECT_EQ(fakes.pasteboard.items, kUserClipboard);

    // Nothing borrowed, or a clipboard another application took: nothing to wait for or put back.
    EXPECT_TRUE(PasteService::putBackBeforeQuit().isFinished());
    PasteService::paste(QStringLiteral("dictated a third time"));
    fakes.pasteboard.otherAppCopies(QStringLiteral("copied elsewhere"));
    EXPECT_TRUE(PasteService::putBackBeforeQuit().isFinished());
    EXPECT_EQ(fakes.pasteboard.plainText(), QStringLiteral("copied elsewhere"));
    // Two restores in all: one after each of the first two quits. With nothing borrowed, or with a
    // foreign copy, the future is finished without a restore.
    EXPECT_EQ(fakes.pasteboard.restores, 2);
}

// The user's keys still down when the paste is asked for (the hotkey that asked for it).
TEST_F(PasteServiceTest, WhileTheKeystrokeWaitsTheTextStaysAndTheRestoreCountsFromWhenItWent) {
    keep(false);
    // userHoldsKeys makes the fake hold the keystroke back until letGo, so the paste's future
    // stays pending.
    fakes.keySynth.userHoldsKeys = true;
    QFuture<PasteService::Outcome> pasted = PasteService::paste(QStringLiteral("dictated"));
    // A copy asked for meanwhile waits too: the keystroke pastes the dictation.
    PasteService::copy(QStringLiteral("copied meanwhile"));
    EXPECT_TRUE(timers.pending.empty()) << "nothing is put back before the keystroke went";
    EXPECT_EQ(fakes.pasteboard.plainText(), QStringLiteral("dictated"));
    EXPECT_FALSE(pasted.isFinished());

    // letGo delivers the keystroke, and only then is the restore task scheduled, so its delay
    // counts from the keystroke rather than the request.
    fakes.keySynth.letGo();
    ASSERT_TRUE(pasted.isFinished());
    EXPECT_EQ(pasted.result(), PasteService::Outcome::Pasted);
    EXPECT_EQ(fakes.keySynth.posted, QStringList{QStringLiteral("paste")});
    ASSERT_EQ(timers.pending.size(), 1u);
    EXPECT_EQ(timers.runNext(), PasteService::kRestoreDelay);
    fakes.pasteboard.targetFetches();
    EXPECT_EQ(fakes.pasteboard.restores, 1);
    // The copy has its turn after the restore, from the event loop.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return fakes.pasteboard.plainText() == QStringLiteral("copied meanwhile"); }, 1000));
}

// With KeysHeld the keystroke is given up. The result is LeftOnClipboard with no key, no timer and
// no restore, and the dictation stays, marked transient only when not kept.
TEST_F(PasteServiceTest, AKeystrokeGivenUpLeavesTheTextOnTheClipboardAndTheClipboardFree) {
    for (const bool kept : {false, true}) {
        SCOPED_TRACE(kept ? "kept on the clipboard" : "put back after the paste");
        keep(kept);
        fakes.keySynth.userHoldsKeys = true;
        QFuture<PasteService::Outcome> pasted = PasteService::paste(QStringLiteral("dictated"));
        fakes.keySynth.letGo(KeySynth::Delivery::KeysHeld);
        ASSERT_TRUE(pasted.isFinished());
        EXPECT_EQ(pasted.result(), PasteService::Outcome::LeftOnClipboard);
        EXPECT_EQ(fakes.pasteboard.plainText(), QStringLiteral("dictated"));
        EXPECT_EQ(fakes.pasteboard.isTransient(), !kept);
        EXPECT_TRUE(timers.pending.empty());
        EXPECT_EQ(fakes.pasteboard.restores, 0);
        EXPECT_TRUE(fakes.keySynth.posted.isEmpty());

        // The next paste has the clipboard at once.
        fakes.keySynth.userHoldsKeys = false;
        // A paste right after must go through at once, showing that the given-up paste released
        // the clipboard.
        expectTheNextPasteAtOnce();
    }
}

// takes = false makes the fake refuse the write, so the user's snapshot stays and the outcome is
// NotTaken. The future is waited for with qWaitFor rather than read at once.
TEST_F(PasteServiceTest, AWriteThatAnotherApplicationsCopyKeptPastesNothingAndLeavesThatCopy) {
    for (const bool kept : {false, true}) {
        SCOPED_TRACE(kept ? "kept on the clipboard" : "put back after the paste");
        keep(kept);
        fakes.pasteboard.takes = false;
        QFuture<PasteService::Outcome> pasted = PasteService::paste(QStringLiteral("dictated"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return pasted.isFinished(); }, 1000));
        EXPECT_EQ(pasted.result(), PasteService::Outcome::NotTaken);
        EXPECT_TRUE(fakes.keySynth.posted.isEmpty());
        EXPECT_EQ(fakes.pasteboard.items, kUserClipboard);
        EXPECT_TRUE(timers.pending.empty());
        EXPECT_EQ(fakes.pasteboard.restores, 0);

        // The clipboard's turn is over: the next paste goes at once.
        fakes.pasteboard.takes = true;
        expectTheNextPasteAtOnce();
    }
}

// An empty snapshot is restored as empty rather than left holding the dictation.
TEST_F(PasteServiceTest, AnEmptyEarlierClipboardIsEmptyAgain) {
    keep(false);
    fakes.pasteboard.items.clear();
    PasteService::paste(QStringLiteral("dictated"));
    fakes.pasteboard.targetFetches();
    timers.runNext();
    EXPECT_TRUE(fakes.pasteboard.items.isEmpty());
}

// Empty text writes nothing for either call. copy writes transient text but posts no key and
// schedules no restore.
TEST_F(PasteServiceTest, EmptyTextLeavesTheClipboardAloneAndCopyWritesWithoutKeystrokeOrRestore) {
    keep(false);
    PasteService::paste(QString());
    PasteService::copy(QString());
    EXPECT_EQ(fakes.pasteboard.items, kUserClipboard);

    PasteService::copy(QStringLiteral("copied"));
    EXPECT_EQ(fakes.pasteboard.plainText(), QStringLiteral("copied"));
    EXPECT_TRUE(fakes.pasteboard.isTransient());
    EXPECT_TRUE(fakes.keySynth.posted.isEmpty());
    EXPECT_TRUE(timers.pending.empty());
}

// Without a key synthesizer the text is only copied: no key and no timer, so the dictation stays
// even with keep off.
TEST_F(PasteServiceTest, WithoutKeystrokesTheTextIsOnlyCopiedAndKept) {
    keep(false);
    fakes.keySynth.available = false;
    PasteService::paste(QStringLiteral("dictated"));
    EXPECT_EQ(fakes.pasteboard.plainText(), QStringLiteral("dictated"));
    EXPECT_TRUE(fakes.keySynth.posted.isEmpty());
    EXPECT_TRUE(timers.pending.empty());
}

// The frontmost identifier picks the keystroke: paste for an editor, paste-terminal for most
// terminals, and paste-primary for the xterm and rxvt family. isTerminal is true exactly where the
// keystroke is not plain paste, and false for an empty identifier.
TEST_F(PasteServiceTest, EachApplicationGetsThePasteKeyItTakesAndBackspacesNeedAPositiveCount) {
    const struct {
        const char* identifier;
        const char* keystroke;
    } rows[] = {
        {"org.kde.kate", "paste"},
        {"org.gnome.Terminal", "paste-terminal"},
        {"st-256color", "paste-terminal"},
        {"Alacritty", "paste-terminal"},
        // Ctrl+Shift+V reaches the shell in these as a Ctrl+V.
        {"debian-xterm", "paste-primary"},
        {"debian-uxterm", "paste-primary"},
        {"xterm", "paste-primary"},
        {"rxvt-unicode", "paste-primary"},
        {"URxvt", "paste-primary"},
    };
    fakes.workspace.frontmost = Workspace::Application{QStringLiteral("Target"), QString(), {}, 77};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.identifier);
        fakes.keySynth.posted.clear();
        fakes.workspace.frontmost->identifier = QString::fromLatin1(row.identifier);
        PasteService::paste(QStringLiteral("ls"));
        EXPECT_EQ(fakes.keySynth.posted, QStringList{QString::fromLatin1(row.keystroke)});
        EXPECT_EQ(PasteService::isTerminal(fakes.workspace.frontmost->identifier),
                  QByteArray(row.keystroke) != "paste");
    }
    EXPECT_FALSE(PasteService::isTerminal(QString()));

    // Zero and negative counts post nothing; 3 posts a single entry, backspace×3.
    fakes.keySynth.posted.clear();
    PasteService::sendBackspaces(0);
    PasteService::sendBackspaces(-3);
    PasteService::sendBackspaces(3);
    EXPECT_EQ(fakes.keySynth.posted, QStringList{QStringLiteral("backspace×3")});
}

// The user's PRIMARY selection differs from kUserClipboard, so a test can tell which one came
// back.
const Pasteboard::Snapshot kUserSelection = {
    {{QStringLiteral("text/plain"), QByteArray("selected by the user")}},
};

// Makes an xterm frontmost, so pastes go through the PRIMARY selection with paste-primary.
class PrimaryPasteTest : public PasteServiceTest {
protected:
    PrimaryPasteTest() {
        fakes.primaryPasteboard.items = kUserSelection;
        fakes.workspace.frontmost =
            Workspace::Application{QStringLiteral("XTerm"), QStringLiteral("debian-xterm"), {}, 88};
    }
};

// The dictation goes to PRIMARY, marked transient, and to the clipboard unmarked only when kept.
// whenFetched's callback runs once, on the terminal's fetch, which restores the selection while
// the clipboard's restores stays 0.
TEST_F(PrimaryPasteTest, TheSelectionIsBorrowedAndPutBackAndAKeptDictationStaysOnTheClipboard) {
    for (const bool kept : {false, true}) {
        SCOPED_TRACE(kept ? "kept on the clipboard" : "put back after the paste");
        keep(kept);
        int taken = 0;
        PasteService::paste(QStringLiteral("dictated"));
        PasteService::whenFetched([&] { ++taken; });
        EXPECT_EQ(fakes.primaryPasteboard.plainText(), QStringLiteral("dictated"));
        EXPECT_TRUE(fakes.primaryPasteboard.isTransient());
        if (kept) {
            EXPECT_EQ(fakes.pasteboard.plainText(), QStringLiteral("dictated"));
            EXPECT_FALSE(fakes.pasteboard.isTransient());
        } else {
            EXPECT_EQ(fakes.pasteboard.items, kUserClipboard);
        }

        timers.runNext(); // 0.4 s: the terminal has not asked yet
        EXPECT_EQ(fakes.primaryPasteboard.plainText(), QStringLiteral("dictated"));
        fakes.primaryPasteboard.targetFetches();
        EXPECT_EQ(taken, 1);
        EXPECT_EQ(fakes.primaryPasteboard.items, kUserSelection);
        EXPECT_EQ(fakes.pasteboard.restores, 0);
        // The remaining timer tasks must not restore the selection a second time.
        while (!timers.pending.empty())
            timers.runNext();
        EXPECT_EQ(fakes.primaryPasteboard.restores, 1);
        fakes.primaryPasteboard.restores = 0;
        fakes.pasteboard.items = kUserClipboard;
    }
}

// While the terminal holds the borrowed selection, a paste into an editor waits: only
// paste-primary has gone and the clipboard is still the user's. After the fetch and the 400 ms
// task bring the selection back, the second paste goes ahead from the event loop, and its own
// fetch and timers restore the clipboard.
TEST_F(PrimaryPasteTest, APasteElsewhereBeforeTheSelectionIsBackWaitsForItAndBothComeBack) {
    keep(false);
    PasteService::paste(QStringLiteral("into the terminal"));
    fakes.workspace.frontmost = Workspace::Application{QStringLiteral("Kate"), QStringLiteral("org.kde.kate"), {}, 99};
    QFuture<PasteService::Outcome> second = PasteService::paste(QStringLiteral("into the editor"));
    EXPECT_EQ(fakes.keySynth.posted, QStringList{QStringLiteral("paste-primary")});
    EXPECT_EQ(fakes.pasteboard.items, kUserClipboard);

    fakes.primaryPasteboard.targetFetches();
    timers.runNext();
    EXPECT_EQ(fakes.primaryPasteboard.items, kUserSelection);
    ASSERT_TRUE(QTest::qWaitFor([&] { return second.isFinished(); }, 1000));
    EXPECT_EQ(fakes.keySynth.posted, (QStringList{QStringLiteral("paste-primary"), QStringLiteral("paste")}));
    EXPECT_EQ(fakes.pasteboard.plainText(), QStringLiteral("into the editor"));
    fakes.pasteboard.targetFetches();
    while (!timers.pending.empty())
        timers.runNext();
    EXPECT_EQ(fakes.pasteboard.items, kUserClipboard);
    EXPECT_EQ(fakes.primaryPasteboard.items, kUserSelection);
}

// When the keystroke is given up, PRIMARY is left untouched and the dictation stays on the regular
// clipboard.
TEST_F(PrimaryPasteTest, WithoutAKeystrokeOrASelectionTheTextIsLeftOnTheClipboardAndNoOtherKeyGoes) {
    keep(false);
    fakes.keySynth.userHoldsKeys = true;
    QFuture<PasteService::Outcome> pasted = PasteService::paste(QStringLiteral("dictated"));
    fakes.keySynth.letGo(KeySynth::Delivery::KeysHeld);
    ASSERT_TRUE(pasted.isFinished());
    EXPECT_EQ(pasted.result(), PasteService::Outcome::LeftOnClipboard);
    EXPECT_EQ(fakes.primaryPasteboard.items, kUserSelection);
    EXPECT_EQ(fakes.pasteboard.plainText(), QStringLiteral("dictated"));
    EXPECT_TRUE(timers.pending.empty());

    // A desktop without a PRIMARY selection to write.
    fakes.keySynth.userHoldsKeys = false;
    Platform services = fakes.services();
    services.primaryPasteboard = nullptr;
    // install returns the services it replaces; putting them back straight after the call keeps
    // the rest of the fixture on the fakes.
    const Platform previous = Platform::install(services);
    pasted = PasteService::paste(QStringLiteral("again"));
    Platform::install(previous);
    ASSERT_TRUE(pasted.isFinished());
    // With no PRIMARY pasteboard, a terminal paste leaves the text on the clipboard and posts no
    // key.
    EXPECT_EQ(pasted.result(), PasteService::Outcome::LeftOnClipboard);
    EXPECT_EQ(fakes.pasteboard.plainText(), QStringLiteral("again"));
    EXPECT_TRUE(fakes.keySynth.posted.isEmpty());
}

} // namespace
