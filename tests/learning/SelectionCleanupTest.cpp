/*
 * Tests the selection chip, which offers to clean up text selected in another application. It runs
 * against the fake platform: a fake focused field holds the selection, fake hotkeys feed input
 * events, and a fake key synthesiser and pasteboard record what gets pasted. The fixture stands in
 * for the model with a promise, so a test calls cleanSelection and later answer to decide when,
 * and with what, the cleanup ends. One test uses the rule-based cleanup with the real language
 * detector instead. The last test checks placement arithmetic through the static origin functions,
 * without the fixture.
 */
#include "learning/SelectionCleanup.h"

#include "cleanup/CleanupEngine.h"
#include "engine/LlmServer.h"
#include "insertion/AXText.h"
#include "insertion/PasteService.h"
#include "platform/linux/Cld2LanguageDetector.h"
#include "state/AppState.h"
#include "support/Artifacts.h"
#include "support/Defaults.h"
#include "support/FakePlatform.h"
#include "support/RenderCheck.h"
#include "support/TempFolder.h"

#include <QImage>
#include <QPromise>
#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// The default selection: 41 characters, inside the offered range, beginning in lower case so that
// it is cleaned as a fragment.
const QString kFiller = QStringLiteral("so um I think we should uh meet on Monday");

// `count` user-perceived characters, emoji among them.
QString charactersOf(int count) {
    // Every fifth character, from the first, is an emoji with a skin-tone modifier: one perceived
    // character but four UTF-16 units. So charactersOf(25) is 40 units and charactersOf(24) is 39,
    // and the bounds test passes only if the chip counts perceived characters.
    QString text;
    for (int i = 0; i < count; ++i)
        text += i % 5 == 0 ? QStringLiteral("👍🏽") : QStringLiteral("a");
    return text;
}

class SelectionCleanupTest : public testing::Test {
protected:
    // The paste scheduler is swapped for one that drops each callback it gets, and the previous
    // one is kept for the destructor to put back. The fake field becomes the focused element with
    // kFiller selected.
    SelectionCleanupTest()
        : m_previousSchedule(PasteService::setScheduler([](std::chrono::milliseconds, std::function<void()>) {})) {
        fakes.accessibility.focused = field;
        select(kFiller);
    }
    ~SelectionCleanupTest() override { PasteService::setScheduler(std::move(m_previousSchedule)); }

    // The field holds `text` between other words, with `text` selected.
    void select(const QString& text) {
        field->value = QStringLiteral("Notes: ") + text + QStringLiteral(" end");
        // The selection starts at 7, the length of "Notes: ", and spans `text` in UTF-16 units, so
        // the words around it stay unselected.
        field->selection = AXText::Range{7, text.size()};
    }

    QString pasted() const {
        return fakes.pasteboard.items.isEmpty() ? QString()
                                                : QString::fromUtf8(fakes.pasteboard.items.front().front().second);
    }

    // Stands in for the model and ignores the text. Each call starts a fresh promise that replaces
    // any earlier one, so `promise` stays null until the chip asks for a cleanup.
    QFuture<QString> cleanLater(const QString&) {
        promise = std::make_unique<QPromise<QString>>();
        promise->start();
        return promise->future();
    }

    // Delivers `cleaned` as the only result and finishes. Events are processed twice so that work
    // queued during the first round also runs before the caller checks the chip.
    void answer(const QString& cleaned) {
        promise->addResult(cleaned);
        promise->finish();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    // Renders the panel and its children onto a transparent image of the panel's size, keeps it as
    // a test artifact, and has RenderCheck judge whether it reads.
    static void save(SelectionChipView& view, const QString& name) {
        QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        Artifacts::save(image, name + QStringLiteral(".png"));
        RenderCheck::expectReadable(view, name);
    }

    ScopedFakePlatform fakes;
    std::shared_ptr<FakeElement> field = std::make_shared<FakeElement>();
    TempFolder folder;
    Defaults defaults{folder.file(QStringLiteral("defaults.json"))};
    AppState state;
    bool reading = false;
    std::unique_ptr<QPromise<QString>> promise;
    CleanupEngine cleanup{defaults, LlmServer::shared()};
    // `reading` is read through a lambda, so a test can flip it between polls, and each cleanup
    // goes to cleanLater rather than to `cleanup`.
    SelectionCleanup chip{{defaults, state, cleanup, [this] { return reading; },
                           [this](const QString& text) { return cleanLater(text); }},
                          // "Cleaned" stays long enough to be seen on a busy machine.
                          {1ms, 60ms, 300ms, 300ms}};

private:
    PasteService::Schedule m_previousSchedule;
};

TEST_F(SelectionCleanupTest, OffersSelectionsOf25To8000Characters) {
    const std::pair<int, bool> cases[] = {{24, false}, {25, true}, {8000, true}, {8001, false}};
    for (const auto& [count, offered] : cases) {
        select(charactersOf(count));
        chip.poll();
        EXPECT_EQ(chip.isShown(), offered) << count;
        EXPECT_EQ(chip.shownFor().has_value() && chip.shownFor() == charactersOf(count), offered) << count;
    }
}

TEST_F(SelectionCleanupTest, NothingIsOfferedWhileSomethingElseIsGoingOn) {
    // Each situation turns one blocking condition on when given true and off when given false: the
    // setting off, accessibility untrusted, recording, the result bubble, `reading`, or a range
    // that cannot be set.
    const std::function<void(bool)> situations[] = {
        [&](bool on) { defaults.set(QStringLiteral("selectionChipEnabled"), !on); },
        [&](bool on) { fakes.accessibility.trusted = !on; },
        [&](bool on) { state.setIsRecording(on); },
        [&](bool on) { state.setBubbleMode(on ? BubbleMode::Result : BubbleMode::Hidden); },
        [&](bool on) { reading = on; },
        [&](bool on) { field->rangeSettable = !on; },
    };
    int index = 0;
    for (const auto& situation : situations) {
        situation(true);
        chip.poll();
        EXPECT_FALSE(chip.isShown()) << index;
        situation(false);
        ++index;
    }
    // The setting is removed rather than set true, which shows the chip is on by default once
    // every condition is lifted.
    defaults.remove(QStringLiteral("selectionChipEnabled"));
    chip.poll();
    ASSERT_TRUE(chip.isShown());
    // A shown chip goes when the selection turns read-only, without counting as dismissed.
    field->rangeSettable = false;
    chip.poll();
    EXPECT_FALSE(chip.isShown());
    EXPECT_FALSE(chip.dismissedFor());
}

TEST_F(SelectionCleanupTest, ADismissedTextStaysDismissedUntilAnotherIs) {
    // Calling start twice must leave exactly one input watcher, so each input event reaches the
    // chip once.
    ASSERT_TRUE(fakes.hotkeys.inputWatchers.isEmpty());
    chip.start();
    chip.start();
    ASSERT_EQ(fakes.hotkeys.inputWatchers.size(), 1);

    fakes.hotkeys.input(Hotkeys::InputEvent::LeftButtonUp);
    EXPECT_TRUE(QTest::qWaitFor([&] { return chip.isShown(); }, 1000));
    // Scrolling hides the offer and records kFiller as dismissed; a later key release with the
    // same selection brings nothing back.
    fakes.hotkeys.input(Hotkeys::InputEvent::Scroll);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !chip.isShown(); }, 1000));
    EXPECT_EQ(chip.dismissedFor(), kFiller);

    fakes.hotkeys.input(Hotkeys::InputEvent::KeyUp);
    QTest::qWait(20);
    EXPECT_FALSE(chip.isShown());

    const QString other = QStringLiteral("another selection of some forty characters");
    // A different selection lifts the dismissal. A change of active window then dismisses it in
    // turn, so only the last dismissed text is remembered.
    select(other);
    fakes.hotkeys.input(Hotkeys::InputEvent::KeyUp);
    EXPECT_TRUE(QTest::qWaitFor([&] { return chip.isShown(); }, 1000));
    fakes.hotkeys.input(Hotkeys::InputEvent::ActiveWindowChanged);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !chip.isShown(); }, 1000));
    EXPECT_EQ(chip.dismissedFor(), other);

    // kFiller, dismissed earlier but no longer the last, is offered again.
    select(kFiller);
    chip.poll();
    EXPECT_TRUE(chip.isShown());
}

TEST_F(SelectionCleanupTest, AnOfferNotTakenExpiresAsDismissed) {
    // Nothing is done with the offer, so it times out and counts as dismissed. A chip hidden after
    // a clean or for a read-only selection does not count this way.
    chip.poll();
    ASSERT_TRUE(chip.isShown());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !chip.isShown(); }, 1000));
    EXPECT_EQ(chip.dismissedFor(), kFiller);
}

TEST_F(SelectionCleanupTest, ACleanReplacesTheSelectionThenReportsDone) {
    chip.poll();
    save(*chip.panel(), QStringLiteral("selection-chip-idle"));
    EXPECT_EQ(chip.panel()->text(), "Clean up");
    // The chip stays in Cleaning, with its own label, until answer is called.
    chip.cleanSelection();
    EXPECT_EQ(chip.chipState(), SelectionCleanup::ChipState::Cleaning);
    EXPECT_EQ(chip.panel()->text(), "Cleaning");
    save(*chip.panel(), QStringLiteral("selection-chip-cleaning"));
    QTest::qWait(100);
    EXPECT_TRUE(chip.isShown()) << "the offer's expiry must not end a cleanup";

    answer(QStringLiteral("I think we should meet on Monday."));
    EXPECT_EQ(chip.chipState(), SelectionCleanup::ChipState::Done);
    EXPECT_EQ(chip.panel()->text(), "Cleaned");
    save(*chip.panel(), QStringLiteral("selection-chip-done"));
    EXPECT_EQ(fakes.keySynth.posted, QStringList{"paste"});
    // The selection is a fragment: the cleanup's full stop is not pasted.
    EXPECT_EQ(pasted(), QStringLiteral("I think we should meet on Monday"));

    EXPECT_TRUE(QTest::qWaitFor([&] { return !chip.isShown(); }, 1000));
    EXPECT_FALSE(chip.dismissedFor()) << "hiding after done does not dismiss";
}

TEST_F(SelectionCleanupTest, CleanedOnlyOnceThePasteWentAndAPasteGivenUpAsksForCtrlV) {
    const QString keysHeld = QStringLiteral("Copied, not pasted: keys were still held down. Paste it with Ctrl+V.");
    // With keys held, the paste keystroke waits in the fake synthesiser, so the chip is still
    // Cleaning after the answer.
    fakes.keySynth.userHoldsKeys = true;
    chip.poll();
    chip.cleanSelection();
    answer(QStringLiteral("I think we should meet on Monday."));
    EXPECT_EQ(chip.chipState(), SelectionCleanup::ChipState::Cleaning) << "the paste keystroke is still waiting";
    // Giving the keystroke up with KeysHeld leaves the text copied but not pasted. The chip moves
    // to Copied, asks for Ctrl+V, posts no key and announces why.
    fakes.keySynth.letGo(KeySynth::Delivery::KeysHeld);
    EXPECT_EQ(chip.chipState(), SelectionCleanup::ChipState::Copied);
    EXPECT_EQ(chip.panel()->text(), "Press Ctrl+V");
    save(*chip.panel(), QStringLiteral("selection-chip-copied"));
    EXPECT_EQ(fakes.pasteboard.plainText(), QStringLiteral("I think we should meet on Monday"));
    EXPECT_TRUE(fakes.keySynth.posted.isEmpty());
    ASSERT_FALSE(fakes.announcer.announcements.isEmpty());
    EXPECT_EQ(fakes.announcer.announcements.last().text, keysHeld);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !chip.isShown(); }, 5000));
    EXPECT_FALSE(chip.dismissedFor());

    // The same clean whose keystroke goes out is done.
    chip.poll();
    ASSERT_TRUE(chip.isShown());
    chip.cleanSelection();
    answer(QStringLiteral("I think we should meet on Monday."));
    EXPECT_EQ(chip.chipState(), SelectionCleanup::ChipState::Cleaning);
    // This time the waiting keystroke is delivered, and only then does the chip report Done.
    fakes.keySynth.letGo();
    EXPECT_EQ(chip.chipState(), SelectionCleanup::ChipState::Done);
    EXPECT_EQ(fakes.keySynth.posted, QStringList{"paste"});
    fakes.pasteboard.targetFetches();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !chip.isShown(); }, 5000));

    // Where keys cannot be posted at all, the desktop's own words say why.
    fakes.keySynth.available = false;
    // The wording table pairs the generic message with this desktop's own. With no key
    // synthesiser, the chip goes straight to Copied and announces the paired text.
    fakes.wording.table = {{QStringLiteral("Copied. Grant Accessibility to paste it for you."),
                            QStringLiteral("Copied. This desktop does not let Quorvane type: paste with Ctrl+V.")}};
    chip.poll();
    ASSERT_TRUE(chip.isShown());
    chip.cleanSelection();
    answer(QStringLiteral("I think we should meet on Monday."));
    EXPECT_EQ(chip.chipState(), SelectionCleanup::ChipState::Copied);
    EXPECT_EQ(fakes.announcer.announcements.last().text,
              QStringLiteral("Copied. This desktop does not let Quorvane type: paste with Ctrl+V."));
}

TEST_F(SelectionCleanupTest, AnUnchangedCleanPastesNothingAndAnEmptyOneIsNotDone) {
    chip.poll();
    chip.cleanSelection();
    // An answer equal to the selection still ends in Done, but nothing is pasted.
    answer(kFiller);
    EXPECT_EQ(chip.chipState(), SelectionCleanup::ChipState::Done);
    EXPECT_TRUE(fakes.keySynth.posted.isEmpty());

    EXPECT_TRUE(QTest::qWaitFor([&] { return !chip.isShown(); }, 5000));
    select(QStringLiteral("another selection of some forty characters"));
    chip.poll();
    chip.cleanSelection();
    // An empty answer is not a clean: the chip hides and returns to Idle without pasting.
    answer(QString());
    EXPECT_FALSE(chip.isShown());
    EXPECT_EQ(chip.chipState(), SelectionCleanup::ChipState::Idle);
    EXPECT_TRUE(fakes.keySynth.posted.isEmpty());
}

TEST_F(SelectionCleanupTest, TheCleanedTextKeepsTheSelectionsEdgesAndAFragmentItsCase) {
    const std::pair<QString, QString> cases[] = {
        // A fragment: its own case, no full stop, its edges as they were.
        {"  um we should uh meet on monday after lunch\n", "  we should meet on monday after lunch\n"},
        {"um I think we should uh meet on monday after lunch", "I think we should meet on monday after lunch"},
        // A sentence, or text that starts with a capital, is cleaned as a whole.
        {"\tso um we should uh meet on Monday after lunch.\n\n", "\tSo we should meet on Monday after lunch.\n\n"},
        {"Um we should uh meet on monday after lunch ", "We should meet on monday after lunch. "},
        // The pronoun is a capital wherever it stands, in English only; the
        // numeral "(i)" is none. (The doubled blanks make the cleanup change
        // something, so that it pastes.)
        {"i went home and i ate the rest of it", "I went home and I ate the rest of it"},
        {"Ho visto i ragazzi  e i loro amici ieri sera.", "Ho visto i ragazzi e i loro amici ieri sera."},
        {"the options are  (i) the first one and (ii) the second",
         "the options are (i) the first one and (ii) the second"},
    };
    // The language detector every user gets.
    Cld2LanguageDetector detector;
    // The real detector goes into a copy of the current services; the previous services are put
    // back after the loop.
    Platform services = Platform::current();
    services.languageDetector = &detector;
    const Platform previous = Platform::install(services);
    for (const auto& [selected, replacement] : cases) {
        select(selected);
        // The cleanup every user gets: the rules, as no model is running.
        SelectionCleanup real{{defaults, state, cleanup, {}, {}}, {1ms, 60ms, 300ms}};
        real.poll();
        ASSERT_TRUE(real.isShown()) << selected.toStdString();
        real.cleanSelection();
        EXPECT_TRUE(QTest::qWaitFor([&] { return real.chipState() == SelectionCleanup::ChipState::Done; }, 5000));
        EXPECT_EQ(pasted().toStdString(), replacement.toStdString()) << selected.toStdString();
        fakes.pasteboard.targetFetches();
    }
    Platform::install(previous);
}

TEST_F(SelectionCleanupTest, AChangedSelectionIsNeverPastedOver) {
    // The selection changes between offer and click: the chip hides without calling cleanLater, so
    // `promise` stays null.
    chip.poll();
    select(QStringLiteral("the user picked something else meanwhile"));
    chip.cleanSelection();
    EXPECT_FALSE(chip.isShown());
    EXPECT_FALSE(promise);

    chip.poll();
    chip.cleanSelection();
    // The selection moves while the cleanup is pending, so the answer finds its text no longer in
    // place and nothing is pasted.
    field->selection = AXText::Range{0, 3};
    answer(QStringLiteral("Cleaned text."));
    EXPECT_FALSE(chip.isShown());
    EXPECT_TRUE(fakes.keySynth.posted.isEmpty());
}

TEST(SelectionChipPlacementTest, SitsAboveTheSelectionEndUnlessThereIsNoRoom) {
    const QRectF visible(0, 30, 1000, 700);
    const QSizeF size(132, 40);
    // Plenty of room: above, right edge 20 past the selection's.
    const QRectF selection(100, 300, 400, 20);
    const QPointF above = SelectionCleanup::chipOrigin(selection, size, visible);
    // Selection top 300 puts the chip's bottom at 286. Selection right 500 puts the chip's right
    // edge at 520, so x is 388.
    EXPECT_DOUBLE_EQ(above.y() + size.height(), selection.top() - 14);
    EXPECT_DOUBLE_EQ(above.x() + size.width(), selection.right() + 20);
    // Near the top: below the selection.
    const QRectF high(100, 60, 400, 20);
    // Above would put the chip's top at 60 - 14 - 40 = 6, outside an area starting at 30. So it
    // sits 6 below the selection's bottom of 80, at 86.
    EXPECT_DOUBLE_EQ(SelectionCleanup::chipOrigin(high, size, visible).y(), high.bottom() + 6);
    // Near the right edge: 4 inside.
    const QRectF right(700, 300, 295, 20);
    // The selection ends at 995, so 1015 would pass the edge at 1000; the right edge is held at
    // 996.
    EXPECT_DOUBLE_EQ(SelectionCleanup::chipOrigin(right, size, visible).x() + size.width(), visible.right() - 4);
    // Near the left edge: 4 inside.
    const QRectF left(0, 300, 20, 20);
    EXPECT_DOUBLE_EQ(SelectionCleanup::chipOrigin(left, size, visible).x(), visible.left() + 4);
    // An area lower than the chip: the top bound wins.
    const QRectF strip(0, 30, 1000, 30);
    // The strip is 30 high, below the chip's 40, so no placement fits and y takes the top bound,
    // 34.
    EXPECT_DOUBLE_EQ(SelectionCleanup::chipOrigin(QRectF(100, 40, 50, 10), size, strip).y(), strip.top() + 4);
    // Without a rectangle: up and to the right of the pointer, clamped likewise.
    const QPointF pointer = SelectionCleanup::pointerOrigin({500, 400}, size, visible);
    EXPECT_EQ(pointer, QPointF(512, 400 - 14 - 40));
    // At (990, 35), x is held at 864, and y, which would be -19, is held at 34 rather than moved
    // below the pointer.
    EXPECT_EQ(SelectionCleanup::pointerOrigin({990, 35}, size, visible), QPointF(1000 - 132 - 4, 34));
}

} // namespace
