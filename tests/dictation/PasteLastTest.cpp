/*
 * Tests for the paste-last action: `PasteLast::text` picks the newest history entry, and
 * `PasteLast::run` pastes it through the fake platform, flashes, announces and schedules the
 * bubble's hide. The fixture swaps `PasteService`'s scheduler for one that only records each
 * delayed task, so a test runs timers by hand and can check their delays. The destructor runs
 * whatever is left and then restores the previous scheduler. Each test seeds the history with
 * `dictated`, which makes its text the newest entry.
 */
#include "dictation/PasteLast.h"

#include "insertion/PasteService.h"
#include "state/AppState.h"
#include "stores/HistoryStore.h"
#include "support/Defaults.h"
#include "support/FakePlatform.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

class PasteLastTest : public testing::Test {
protected:
    // `setScheduler` returns the scheduler it replaces; it is kept in `m_previous` so the
    // destructor can restore it.
    PasteLastTest()
        : m_previous(PasteService::setScheduler([this](std::chrono::milliseconds delay, std::function<void()> task) {
              scheduled.push_back({delay, std::move(task)});
          })) {
        // The clipboard starts with text of its own, so a test can tell whether `run` left it
        // alone.
        fakes.pasteboard.otherAppCopies(QStringLiteral("user clipboard"));
    }
    ~PasteLastTest() override {
        // Run what is left, so that no paste stays pending into the next test.
        for (size_t i = 0; i < scheduled.size(); ++i) {
            // The task is copied rather than referenced because running it may push onto
            // `scheduled` and reallocate the vector. The loop re-reads the size, so tasks
            // scheduled by other tasks also run.
            const std::function<void()> task = scheduled[i].second;
            task();
        }
        PasteService::setScheduler(std::move(m_previous));
    }

    // Makes `text` the newest dictation.
    void dictated(const QString& text) {
        QList<HistoryEntry> entries = history.entries();
        // Prepending makes this entry the newest; `text` reads the first entry only.
        entries.prepend(
            {QUuid::createUuid(), QDateTime::currentDateTimeUtc(), QStringLiteral("Editor"), text, {}, {}, {}});
        history.setEntries(entries);
    }

    TempFolder folder;
    Defaults defaults{folder.file(QStringLiteral("defaults.json"))};
    HistoryStore history{folder.path(), defaults};
    ScopedFakePlatform fakes;
    AppState state;
    std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> scheduled;

private:
    PasteService::Schedule m_previous;
};

TEST_F(PasteLastTest, TheTextIsTheNewestEntryUnlessItIsBlank) {
    EXPECT_EQ(PasteLast::text(history), std::nullopt);
    dictated(QStringLiteral("older"));
    dictated(QStringLiteral(" kept as stored \n"));
    EXPECT_EQ(PasteLast::text(history), QStringLiteral(" kept as stored \n"));
    dictated(QStringLiteral(" \n\t"));
    // A blank newest entry yields nullopt rather than falling back to the older "kept as stored"
    // entry.
    EXPECT_EQ(PasteLast::text(history), std::nullopt); // not the older one
}

TEST_F(PasteLastTest, NothingDictatedFlashesAndLeavesTheClipboard) {
    // A null string adds no entry, which covers an empty history. The second pass adds a
    // whitespace-only entry.
    for (const QString& newest : {QString(), QStringLiteral("   ")}) {
        if (!newest.isNull())
            dictated(newest);
        PasteLast::run(history, state);
        EXPECT_EQ(state.flashMessage(), QStringLiteral("Nothing dictated yet."));
        EXPECT_EQ(fakes.pasteboard.plainText(), QStringLiteral("user clipboard"));
        EXPECT_TRUE(fakes.keySynth.posted.isEmpty());
    }
}

TEST_F(PasteLastTest, PastesWithoutAskingForAccessibilityAndFlashesForTwoSeconds) {
    // Accessibility is untrusted, yet the paste is still posted and no trust request is made.
    fakes.accessibility.trusted = false;
    dictated(QStringLiteral("last words"));
    PasteLast::run(history, state);
    EXPECT_EQ(fakes.keySynth.posted, QStringList{QStringLiteral("paste")});
    EXPECT_EQ(fakes.pasteboard.plainText(), QStringLiteral("last words"));
    EXPECT_EQ(state.flashMessage(), QStringLiteral("Pasted your last dictation."));
    EXPECT_EQ(state.bubbleMode(), BubbleMode::Flash);
    ASSERT_EQ(fakes.announcer.announcements.size(), 1);
    EXPECT_EQ(fakes.announcer.announcements.first().text, state.flashMessage());
    EXPECT_EQ(fakes.announcer.announcements.first().priority, Announcer::Priority::Medium);
    EXPECT_EQ(fakes.accessibility.trustRequests, 0);

    ASSERT_EQ(scheduled.size(), 1u);
    // Running the recorded 2200 ms task hides the flash bubble.
    EXPECT_EQ(scheduled.front().first, 2200ms);
    scheduled.front().second();
    EXPECT_EQ(state.bubbleMode(), BubbleMode::Hidden);
}

TEST_F(PasteLastTest, WithoutKeystrokesItCopiesAndSaysSoInTheDesktopsWording) {
    fakes.keySynth.available = false;
    // The table maps the generic message to the desktop's wording, and that wording is what gets
    // flashed.
    fakes.wording.table = {{QStringLiteral("Copied. Grant Accessibility to paste it for you."),
                            QStringLiteral("Copied. Paste with Ctrl+V.")}};
    dictated(QStringLiteral("last words"));
    PasteLast::run(history, state);
    EXPECT_TRUE(fakes.keySynth.posted.isEmpty());
    EXPECT_EQ(state.flashMessage(), QStringLiteral("Copied. Paste with Ctrl+V."));
    EXPECT_EQ(fakes.pasteboard.plainText(), QStringLiteral("last words"));
    EXPECT_EQ(fakes.accessibility.trustRequests, 0);
}

TEST_F(PasteLastTest, PastedIsSaidOnceTheKeystrokeWentAndOtherwiseThatTheTextIsOnTheClipboard) {
    dictated(QStringLiteral("last words"));
    fakes.keySynth.userHoldsKeys = true;
    PasteLast::run(history, state);
    // While the user holds keys, no outcome is known yet, so nothing is flashed.
    EXPECT_TRUE(state.flashMessage().isEmpty()) << state.flashMessage().toStdString();
    fakes.keySynth.letGo(KeySynth::Delivery::KeysHeld);
    EXPECT_EQ(state.flashMessage(),
              QStringLiteral("Copied, not pasted: keys were still held down. Paste it with Ctrl+V."));
    EXPECT_EQ(fakes.pasteboard.plainText(), QStringLiteral("last words"));

    // A second run whose keystroke is delivered replaces the clipboard message with the pasted
    // one.
    PasteLast::run(history, state);
    fakes.keySynth.letGo();
    EXPECT_EQ(state.flashMessage(), QStringLiteral("Pasted your last dictation."));
    EXPECT_EQ(fakes.keySynth.posted, QStringList{QStringLiteral("paste")});
}

TEST_F(PasteLastTest, ALaterBubbleIsNotHiddenByTheFlashTimer) {
    dictated(QStringLiteral("last words"));
    PasteLast::run(history, state);
    state.setBubbleMode(BubbleMode::Listening);
    // The flash's timer fires after another bubble mode was set, and it leaves that mode in place.
    scheduled.front().second();
    EXPECT_EQ(state.bubbleMode(), BubbleMode::Listening);
}

} // namespace
