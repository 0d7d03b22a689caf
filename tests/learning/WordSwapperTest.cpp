/*
 * Tests WordSwapper, which finds words in dictated text that the user's word list offers
 * replacements for. When a swap is taken, it rewrites the published text and retypes the whole
 * insertion in the target. findSwaps and the static applied are checked alone. take is checked
 * against the fake platform: its frontmost application, focused field and key synthesiser decide
 * whether take retypes or only changes AppState's final text. Positions and Backspace counts are
 * in perceived characters. The last test holds keys down to show when the dictation's record takes
 * the new text.
 */
#include "learning/WordSwapper.h"

#include "insertion/PasteService.h"
#include "support/FakePlatform.h"
#include "support/RecordingBubble.h"

#include <gtest/gtest.h>

namespace {

// The dictation's target; the fixture also makes it frontmost, so take finds it still in front
// unless a test changes that.
const QString kTarget = QStringLiteral("Editor");

// The dictation's record of what it typed, as the swapper leaves it.
class RecordedInsertion : public LastInsertion {
public:
    QString insertedText() const override { return text; }
    // Fits a replacement by returning it unchanged, so the pasted text is exactly the swapped one.
    QString fittedAsInserted(const QString& replacement) const override { return replacement; }
    // Records what the swapper says now stands in the insertion's place; the last test reads
    // `text` to see when this happens.
    void replacedBy(const QString& replacement) override { text = replacement; }

    QString text;
};

class WordSwapperTest : public testing::Test {
protected:
    WordSwapperTest()
        : m_previousSchedule(PasteService::setScheduler([](std::chrono::milliseconds, std::function<void()>) {})) {
        state.setTargetAppName(kTarget);
        fakes.workspace.frontmost = Workspace::Application{kTarget, QStringLiteral("editor"), {}, 42};
        fakes.accessibility.focused = std::make_shared<FakeElement>();
    }
    ~WordSwapperTest() override { PasteService::setScheduler(std::move(m_previousSchedule)); }

    // Publishes `text` as just inserted, with the caret after it in the target.
    void inserted(const QString& text) {
        // The field reads "Dear all, " and the insertion, with an empty selection at its end, so
        // the text before the caret ends with the insertion.
        state.setFinalText(text);
        fakes.accessibility.focused->value = QStringLiteral("Dear all, ") + text;
        fakes.accessibility.focused->selection = AXText::Range{fakes.accessibility.focused->value->size(), 0};
    }

    QString pasted() const {
        return fakes.pasteboard.items.isEmpty() ? QString()
                                                : QString::fromUtf8(fakes.pasteboard.items.front().front().second);
    }

    ScopedFakePlatform fakes;
    AppState state;
    QStringList words{"Jenna", "Stephen"};
    // The list is fetched through the lambda on each call, so clearing `words` changes what later
    // calls find.
    WordSwapper swapper{state, [this] { return words; }};

private:
    PasteService::Schedule m_previousSchedule;
};

TEST_F(WordSwapperTest, SwapsCountCharactersFromTheStartOfTheText) {
    // The family emoji is one perceived character though eight UTF-16 units. Gina therefore starts
    // at 2, and Steven at 2 + 4 + 5 = 11.
    const auto swaps = swapper.findSwaps(QStringLiteral("👩‍👩‍👧 Gina and Steven"));
    ASSERT_EQ(swaps.size(), 2);
    EXPECT_EQ(swaps[0].word, "Gina");
    EXPECT_EQ(swaps[0].start, 2);
    EXPECT_EQ(swaps[0].length, 4);
    EXPECT_EQ(swaps[1].start, 11);
    EXPECT_EQ(swaps[1].options, QStringList{"Stephen"});
    EXPECT_NE(swaps[0].id, swaps[1].id);
}

TEST_F(WordSwapperTest, NoWordsOrNoTextGiveNoSwaps) {
    EXPECT_TRUE(swapper.findSwaps(QString()).isEmpty());
    words.clear();
    EXPECT_TRUE(swapper.findSwaps(QStringLiteral("Gina")).isEmpty());
}

TEST_F(WordSwapperTest, AppliedNeedsTheWordAtItsPlace) {
    const QString text = QStringLiteral("😀 ask Gina now");
    // Word, options, start and length follow a first field left empty. In "😀 ask Gina now", Gina
    // starts at 6.
    const AppState::WordSwap swap{{}, QStringLiteral("Gina"), {}, 6, 4};
    EXPECT_EQ(WordSwapper::applied(swap, QStringLiteral("Jenna"), text), QStringLiteral("😀 ask Jenna now"));
    // applied gives nothing when Gina is not at its place: another word there, a start of 12 whose
    // four characters pass the 14-character text, a negative start, or an empty word.
    EXPECT_FALSE(WordSwapper::applied(swap, QStringLiteral("Jenna"), QStringLiteral("😀 ask Tina now")));
    EXPECT_FALSE(WordSwapper::applied({{}, "Gina", {}, 12, 4}, "Jenna", text));
    EXPECT_FALSE(WordSwapper::applied({{}, "Gina", {}, -1, 4}, "Jenna", text));
    EXPECT_FALSE(WordSwapper::applied({{}, "", {}, 0, 0}, "Jenna", text));
}

TEST_F(WordSwapperTest, TakeRetypesTheWholeInsertionWhenTheTargetIsStillInFront) {
    inserted(QStringLiteral("Ask Gina 😀"));
    state.setWordSwaps(swapper.findSwaps(state.finalText()));
    ASSERT_EQ(state.wordSwaps().size(), 1);

    // Ten Backspaces delete "Ask Gina 😀", one per perceived character, before the whole new text
    // is pasted.
    swapper.take(state.wordSwaps().front(), QStringLiteral("Jenna"));

    EXPECT_EQ(state.finalText(), QStringLiteral("Ask Jenna 😀"));
    EXPECT_TRUE(state.wordSwaps().isEmpty());
    EXPECT_EQ(fakes.keySynth.posted, (QStringList{"backspace×10", "paste"}));
    EXPECT_EQ(pasted(), QStringLiteral("Ask Jenna 😀"));
}

TEST_F(WordSwapperTest, TakeOnlyChangesThePublishedTextWhenTheTargetCannotBeTouched) {
    const AppState::WordSwap swap{{}, QStringLiteral("Gina"), {QStringLiteral("Jenna")}, 4, 4};
    // After a fresh insertion and offers, each situation must leave take updating the text and
    // clearing offers while posting no key.
    const auto takeWith = [&](const std::function<void()>& situation) {
        inserted(QStringLiteral("Ask Gina"));
        state.setWordSwaps({swap});
        situation();
        swapper.take(swap, QStringLiteral("Jenna"));
        EXPECT_EQ(state.finalText(), QStringLiteral("Ask Jenna"));
        EXPECT_TRUE(state.wordSwaps().isEmpty());
        EXPECT_TRUE(fakes.keySynth.posted.isEmpty()) << fakes.keySynth.posted.join(',').toStdString();
    };
    // Another application in front.
    takeWith([&] { fakes.workspace.frontmost->name = QStringLiteral("Mail"); });
    // No application in front at all.
    takeWith([&] { fakes.workspace.frontmost.reset(); });
    // Restored after the no-application case, as `available` is below, so each later situation
    // alone blocks typing.
    fakes.workspace.frontmost = Workspace::Application{kTarget, {}, {}, 42};
    // Keys cannot be posted.
    takeWith([&] { fakes.keySynth.available = false; });
    fakes.keySynth.available = true;
    // The caret moved: the text before it no longer ends with the insertion.
    takeWith([&] { fakes.accessibility.focused->selection = AXText::Range{3, 0}; });
}

TEST_F(WordSwapperTest, ASwapThatNoLongerFitsOnlyClearsTheOffers) {
    inserted(QStringLiteral("Ask Tina"));
    const AppState::WordSwap swap{{}, QStringLiteral("Gina"), {QStringLiteral("Jenna")}, 4, 4};
    state.setWordSwaps({swap});
    // Tina is not Gina, so the swap no longer applies: the text stays and only the offers go.
    swapper.take(swap, QStringLiteral("Jenna"));
    EXPECT_EQ(state.finalText(), QStringLiteral("Ask Tina"));
    EXPECT_TRUE(state.wordSwaps().isEmpty());
    EXPECT_TRUE(fakes.keySynth.posted.isEmpty());
}

TEST_F(WordSwapperTest, TakeRetypesWhenTheTextCannotBeReadOrTheTargetIsUnknown) {
    // Neither an unknown target with no frontmost application nor an unreadable field stops the
    // retyping of "Ask Gina" with eight Backspaces.
    const std::function<void()> situations[] = {
        [&] {
            state.setTargetAppName(QString());
            fakes.workspace.frontmost.reset();
        },
        [&] {
            state.setTargetAppName(kTarget);
            fakes.workspace.frontmost = Workspace::Application{kTarget, QStringLiteral("editor"), {}, 42};
            fakes.accessibility.focused.reset();
        },
    };
    for (const auto& situation : situations) {
        fakes.keySynth.posted.clear();
        inserted(QStringLiteral("Ask Gina"));
        situation();
        swapper.take({{}, QStringLiteral("Gina"), {}, 4, 4}, QStringLiteral("Jenna"));
        EXPECT_EQ(fakes.keySynth.posted, (QStringList{"backspace×8", "paste"}));
    }
}

TEST_F(WordSwapperTest, TheRetypingWaitsForItsBackspacesAndStandsInTheRecordOnlyOncePasted) {
    const QString keysHeld = QStringLiteral("Copied, not pasted: keys were still held down. Paste it with Ctrl+V.");
    const AppState::WordSwap swap{{}, QStringLiteral("Gina"), {QStringLiteral("Jenna")}, 4, 4};
    RecordedInsertion insertion;
    RecordingBubble bubble;
    swapper.setLastInsertion(&insertion);
    swapper.setBubble(&bubble);
    // With keys held, each keystroke waits until letGoFirst delivers the oldest, or gives it up
    // when passed KeysHeld.
    fakes.keySynth.userHoldsKeys = true;
    const auto takeWhileKeysAreHeld = [&] {
        // The user's own clipboard content shows whether the new text ever replaced it.
        fakes.pasteboard.otherAppCopies(QStringLiteral("the user's clipboard"));
        fakes.keySynth.posted.clear();
        inserted(QStringLiteral("Ask Gina"));
        insertion.text = QStringLiteral("Ask Gina");
        swapper.take(swap, QStringLiteral("Jenna"));
        EXPECT_EQ(state.finalText(), QStringLiteral("Ask Jenna"));
        EXPECT_EQ(fakes.pasteboard.plainText(), QStringLiteral("the user's clipboard"))
            << "nothing is pasted before the Backspaces went";
    };

    // The Backspaces never went: nothing is pasted and the field still holds the insertion.
    takeWhileKeysAreHeld();
    // Giving up the Backspaces ends the retyping: no paste, clipboard and record untouched, no
    // bubble.
    fakes.keySynth.letGoFirst(KeySynth::Delivery::KeysHeld);
    EXPECT_TRUE(fakes.keySynth.posted.isEmpty());
    EXPECT_EQ(fakes.pasteboard.plainText(), QStringLiteral("the user's clipboard"));
    EXPECT_EQ(insertion.text, QStringLiteral("Ask Gina"));
    EXPECT_TRUE(bubble.shown.isEmpty());

    // The Backspaces went and the paste was given up: the field holds none of
    // the insertion, and the new text waits on the clipboard.
    takeWhileKeysAreHeld();
    fakes.keySynth.letGoFirst();
    EXPECT_EQ(fakes.keySynth.posted, QStringList{QStringLiteral("backspace×8")});
    EXPECT_EQ(fakes.pasteboard.plainText(), QStringLiteral("Ask Jenna"));
    EXPECT_EQ(insertion.text, QStringLiteral("Ask Gina")) << "not before the paste went";
    // The paste is given up after the insertion was deleted, so the record is emptied and the
    // keys-held message flashed.
    fakes.keySynth.letGoFirst(KeySynth::Delivery::KeysHeld);
    EXPECT_EQ(fakes.keySynth.posted, QStringList{QStringLiteral("backspace×8")});
    EXPECT_TRUE(insertion.text.isEmpty()) << insertion.text.toStdString();
    EXPECT_EQ(state.flashMessage(), keysHeld);
    EXPECT_EQ(bubble.shown, QList<BubbleMode>{BubbleMode::Flash});

    // Both went: the new text stands in the insertion's place.
    takeWhileKeysAreHeld();
    // Both delivered: the record takes the new text, and bubble.shown still holds only the earlier
    // flash.
    fakes.keySynth.letGoFirst();
    fakes.keySynth.letGoFirst();
    EXPECT_EQ(fakes.keySynth.posted, (QStringList{QStringLiteral("backspace×8"), QStringLiteral("paste")}));
    EXPECT_EQ(insertion.text, QStringLiteral("Ask Jenna"));
    EXPECT_EQ(bubble.shown.size(), 1) << "nothing more to tell";

    // A dictation that ended while the keystrokes waited keeps its own record.
    takeWhileKeysAreHeld();
    // The record changes while keystrokes wait, and the swapper leaves the newer record as it is.
    insertion.text = QStringLiteral("a newer dictation");
    fakes.keySynth.letGoFirst();
    fakes.keySynth.letGoFirst();
    EXPECT_EQ(insertion.text, QStringLiteral("a newer dictation"));
}

} // namespace
