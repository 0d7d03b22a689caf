/*
 * Tests how ReaderSelection::read finds the selected text on a fake platform. It looks first at
 * the focused accessible element's selection, then at the primary selection only when its owner
 * pid matches the frontmost application, and last copies with Ctrl+C against a sentinel on the
 * pasteboard. The fixture installs the fake services with a CopyingKeySynth, whose onCopy hook
 * plays the frontmost application answering the copy, and reinstalls the previous platform on
 * destruction. Most tests check the returned text and also that the user's whole clipboard
 * snapshot is back afterwards, including when reads overlap each other or a PasteService paste.
 */
#include "reader/ReaderSelection.h"
#include "insertion/PasteService.h"
#include "support/Await.h"
#include "support/Defaults.h"
#include "support/FakePlatform.h"

#include <QObject>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// The frontmost application's answer to Ctrl+C, once that is sent.
class CopyingKeySynth : public FakeKeySynth {
public:
    // The hook runs only after the fake delivery resolves as Sent, so the simulated application
    // copies exactly when Ctrl+C would have arrived; any other delivery leaves the pasteboard as
    // the read left it.
    QFuture<Delivery> copy() override {
        return FakeKeySynth::copy().then([this](Delivery delivery) {
            if (delivery == Delivery::Sent && onCopy)
                onCopy();
            return delivery;
        });
    }
    std::function<void()> onCopy;
};

class ReaderSelectionTest : public testing::Test {
protected:
    ReaderSelectionTest() {
        // The key synth is swapped in before install, so every keystroke ReaderSelection posts
        // lands in keys.posted.
        Platform services = platform.services();
        services.keySynth = &keys;
        // Kept so the destructor can put the earlier services back.
        previous = Platform::install(services);
        // Pid 4242 is what the Owned primary selections must carry to count as the frontmost
        // application's; the identifier "editor" is not a terminal, unlike the "xterm" used below.
        platform.workspace.frontmost =
            Workspace::Application{QStringLiteral("Editor"), QStringLiteral("editor"), {}, 4242};
        // Two items, one with text and HTML and one with a PNG, so a restore passes only if it
        // brings back every item and format.
        platform.pasteboard.items = userClipboard;
    }
    ~ReaderSelectionTest() override { Platform::install(previous); }

    // The waiting test below counts on 100 ms far outlasting the polls these options set.
    std::optional<QString> read() { return awaitResult(ReaderSelection::read(&context, {1ms, 24})); }

    const Pasteboard::Snapshot userClipboard = {
        {{QStringLiteral("text/plain"), "what the user copied"}, {QStringLiteral("text/html"), "<b>what</b>"}},
        {{QStringLiteral("image/png"), QByteArray("\x89PNG\r\n", 6)}},
    };
    ScopedFakePlatform platform;
    CopyingKeySynth keys;
    Platform previous;
    QObject context;
};

// TextRange{4, 11} on "The quick brown fox" starts at offset 4 and takes 11 characters: "quick
// brown". The primary selection is never read and no key is posted.
TEST_F(ReaderSelectionTest, TheFocusedElementsSelectionComesFirst) {
    auto element = std::make_shared<FakeElement>();
    element->value = QStringLiteral("The quick brown fox");
    element->selection = AccessibleElement::TextRange{4, 11};
    platform.accessibility.focused = element;
    platform.primarySelection.selection = PrimarySelection::Owned{QStringLiteral("other"), 4242};
    EXPECT_EQ(read(), QStringLiteral("quick brown"));
    EXPECT_EQ(platform.primarySelection.reads, 0);
    EXPECT_TRUE(keys.posted.isEmpty());
}

TEST_F(ReaderSelectionTest, ThePrimarySelectionCountsOnlyWhenTheFrontmostApplicationHoldsIt) {
    // Surrounding spaces and the newline are trimmed from the result.
    platform.primarySelection.selection = PrimarySelection::Owned{QStringLiteral("  selected in front \n"), 4242};
    EXPECT_EQ(read(), QStringLiteral("selected in front"));
    EXPECT_TRUE(keys.posted.isEmpty());

    // A selection left behind in another window is stale: copy instead.
    platform.primarySelection.selection = PrimarySelection::Owned{QStringLiteral("stale"), 77};
    // Owner 77 is not the frontmost pid 4242, so the read falls back to copying.
    keys.onCopy = [this] { platform.pasteboard.otherAppCopies(QStringLiteral("copied in front")); };
    EXPECT_EQ(read(), QStringLiteral("copied in front"));
    EXPECT_EQ(keys.posted, QStringList{"copy"});
}

TEST_F(ReaderSelectionTest, CopiesAgainstATransientSentinelAndPutsEveryFormatBack) {
    bool sentinelWasTransient = false;
    // Captured at the moment Ctrl+C arrives: the pasteboard must hold only the sentinel, marked
    // transient.
    keys.onCopy = [&] {
        sentinelWasTransient = platform.pasteboard.plainText() == QLatin1String(ReaderSelection::kSentinel)
                               && platform.pasteboard.isTransient();
        platform.pasteboard.otherAppCopies(QStringLiteral("\tthe selection  "));
    };
    EXPECT_EQ(read(), QStringLiteral("the selection"));
    EXPECT_TRUE(sentinelWasTransient);
    EXPECT_EQ(platform.pasteboard.items, userClipboard);
}

TEST_F(ReaderSelectionTest, NothingCopiedGivesNothingAndTheClipboardBack) {
    // With no onCopy the sentinel stays on the pasteboard, so the read finds no copied text and
    // returns nullopt.
    EXPECT_EQ(read(), std::nullopt);
    EXPECT_EQ(keys.posted, QStringList{"copy"});
    EXPECT_EQ(platform.pasteboard.items, userClipboard);

    // Text that is only whitespace counts as nothing copied.
    keys.onCopy = [this] { platform.pasteboard.otherAppCopies(QStringLiteral(" \n ")); };
    EXPECT_EQ(read(), std::nullopt);
    EXPECT_EQ(platform.pasteboard.items, userClipboard);

    // With an empty user clipboard, putting it back must clear the sentinel rather than leave it.
    platform.pasteboard.items.clear();
    keys.onCopy = nullptr;
    EXPECT_EQ(read(), std::nullopt);
    EXPECT_TRUE(platform.pasteboard.items.isEmpty()) << "the sentinel does not stay behind";
}

TEST_F(ReaderSelectionTest, TheCopyIsWaitedForFromWhenCtrlCGoesOutAndOneNeverSentGivesNothingAtOnce) {
    keys.onCopy = [this] { platform.pasteboard.otherAppCopies(QStringLiteral("the selection")); };
    // Delivery is held until letGo, so the read stays in its wait for Ctrl+C to go out.
    keys.userHoldsKeys = true;
    QFuture<std::optional<QString>> read = ReaderSelection::read(&context, {1ms, 24});
    // Far longer than the polls take: none runs before Ctrl+C has gone.
    QTest::qWait(100);
    EXPECT_FALSE(read.isFinished());
    // Only now does the delivery resolve as Sent and onCopy run.
    keys.letGo();
    EXPECT_EQ(awaitResult(read), QStringLiteral("the selection"));
    EXPECT_EQ(platform.pasteboard.items, userClipboard);

    // The user's keys stayed down: nothing copied, and the clipboard comes back.
    read = ReaderSelection::read(&context, {1ms, 24});
    // A KeysHeld delivery finishes the read at once, without polling; posted still holds just the
    // first read's copy, so this delivery is not recorded as posted.
    keys.letGo(KeySynth::Delivery::KeysHeld);
    EXPECT_TRUE(read.isFinished());
    EXPECT_EQ(awaitResult(read), std::nullopt);
    EXPECT_EQ(platform.pasteboard.items, userClipboard);
    EXPECT_EQ(keys.posted, QStringList{"copy"});
}

TEST_F(ReaderSelectionTest, NeverCopiesInATerminalOrWithoutKeystrokes) {
    // In a terminal, and with no keystrokes available, nothing is posted and restores stays 0: the
    // clipboard is never borrowed.
    platform.workspace.frontmost->identifier = QStringLiteral("xterm");
    EXPECT_EQ(read(), std::nullopt);
    platform.workspace.frontmost->identifier = QStringLiteral("editor");
    keys.available = false;
    EXPECT_EQ(read(), std::nullopt);
    EXPECT_TRUE(keys.posted.isEmpty());
    EXPECT_EQ(platform.pasteboard.items, userClipboard);
    EXPECT_EQ(platform.pasteboard.restores, 0);
}

// Two reads of the selection in quick succession (the reader key twice, the
// tray row and a double-tap, a translate key over a reading), both on the copy
// road.
TEST_F(ReaderSelectionTest, TwoReadsAtOnceEachGetTheSelectionAndTheUsersClipboardComesBack) {
    keys.onCopy = [this] { platform.pasteboard.otherAppCopies(QStringLiteral("the selection")); };
    const QFuture<std::optional<QString>> first = ReaderSelection::read(&context, {1ms, 24});
    const QFuture<std::optional<QString>> second = ReaderSelection::read(&context, {1ms, 24});
    EXPECT_EQ(awaitResult(first), QStringLiteral("the selection"));
    EXPECT_EQ(awaitResult(second), QStringLiteral("the selection"));
    EXPECT_EQ(platform.pasteboard.items, userClipboard);
    // Two copies go out, and the clipboard ends as the user's; had the second read saved the
    // clipboard while the first's sentinel was out, the sentinel would be restored instead.
    EXPECT_EQ(keys.posted, (QStringList{"copy", "copy"}));
}

TEST_F(ReaderSelectionTest, ACopyOutlivesWhoeverAskedForIt) {
    keys.onCopy = [this] { platform.pasteboard.otherAppCopies(QStringLiteral("the selection")); };
    auto asker = std::make_unique<QObject>();
    const QFuture<std::optional<QString>> read = ReaderSelection::read(asker.get(), {1ms, 24});
    // The asker is destroyed before the copy finishes, yet the read completes and the clipboard
    // still comes back.
    asker.reset();
    EXPECT_EQ(awaitResult(read), QStringLiteral("the selection"));
    EXPECT_EQ(platform.pasteboard.items, userClipboard);
}

// A paste of the program borrows the same clipboard: a dictation or the
// selection chip pasting while a selection is copied, or a read while a paste
// still waits to put the user's clipboard back.
class CopyAndPasteTest : public ReaderSelectionTest {
protected:
    CopyAndPasteTest() {
        // Off, so the paste puts the user's clipboard back afterwards; the destructor removes the
        // key so later tests see the default.
        Defaults::shared().set(QStringLiteral("keepDictationOnClipboard"), false);
        keys.onCopy = [this] { platform.pasteboard.otherAppCopies(QStringLiteral("the selection")); };
    }
    ~CopyAndPasteTest() override { Defaults::shared().remove(QStringLiteral("keepDictationOnClipboard")); }

    // Runs the event loop until the user's clipboard is back, or gives up
    // after the paste's restore cap.
    bool clipboardBack() {
        // The wait is the paste's restore cap plus a 500 ms margin.
        return QTest::qWaitFor([this] { return platform.pasteboard.items == userClipboard; },
                               int(PasteService::kRestoreCap.count()) + 500);
    }
};

TEST_F(CopyAndPasteTest, APasteDuringACopyWaitsForTheClipboardToComeBack) {
    const QFuture<std::optional<QString>> read = ReaderSelection::read(&context, {1ms, 24});
    // Issued while the sentinel is out; the paste must wait for the read's restore.
    PasteService::paste(QStringLiteral("dictated"));
    EXPECT_EQ(keys.posted, QStringList{"copy"}) << "the paste went in while the sentinel was out";
    EXPECT_EQ(awaitResult(read), QStringLiteral("the selection"));
    ASSERT_TRUE(QTest::qWaitFor([this] { return keys.posted.size() == 2; }));
    EXPECT_EQ(keys.posted.last(), QStringLiteral("paste"));
    EXPECT_EQ(platform.pasteboard.plainText(), QStringLiteral("dictated"));
    // Simulates the target fetching the pasted text, which lets the paste go on to its restore.
    platform.pasteboard.targetFetches();
    EXPECT_TRUE(clipboardBack());
}

TEST_F(CopyAndPasteTest, ACopyDuringAPasteStartsOnceThePasteHasPutTheClipboardBack) {
    PasteService::paste(QStringLiteral("dictated"));
    const QFuture<std::optional<QString>> read = ReaderSelection::read(&context, {1ms, 24});
    // Gives the read time to run; it must not copy until the paste has restored the clipboard.
    QTest::qWait(20);
    EXPECT_EQ(keys.posted, QStringList{"paste"}) << "the copy saved the dictation as the user's clipboard";
    platform.pasteboard.targetFetches();
    EXPECT_EQ(awaitResult(read), QStringLiteral("the selection"));
    EXPECT_TRUE(clipboardBack());
    EXPECT_EQ(keys.posted, (QStringList{"paste", "copy"}));
}

} // namespace
