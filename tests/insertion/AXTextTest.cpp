/*
 * Checks the AXText queries against a fake accessibility layer. Each test sets the value,
 * selection, role and settable flags of one shared fake element, which is the focused element, and
 * then asks AXText. The tests cover several rules: text before the caret never splits a character,
 * ranges are checked before any read, password fields are refused, editability depends on flags
 * and role, and a selection counts as set only when it reads back the same. The last test shows
 * that, after a paste, no query reaches the target until it has fetched the pasted text.
 */
#include "insertion/AXText.h"

#include "insertion/PasteService.h"
#include "support/Defaults.h"

#include "support/FakePlatform.h"

#include <gtest/gtest.h>

// Shows a role by its portable name in failure messages.
void PrintTo(AccessibleRole role, std::ostream* out) { *out << toString(role).toStdString(); }

namespace {

// The constructor makes the shared fake element the focused one, so every test starts with focus
// on it; tests that reset focused check the answers with nothing focused.
class AXTextTest : public testing::Test {
protected:
    AXTextTest() { fakes.accessibility.focused = element; }

    // The caret is the selection's start and selected its length, both in UTF-16 units, so
    // focusText(s, 10) puts an empty selection at unit 10.
    void focusText(const QString& value, qint64 caret, qint64 selected = 0) {
        element->value = value;
        element->selection = AXText::Range{caret, selected};
    }

    ScopedFakePlatform fakes;
    std::shared_ptr<FakeElement> element = std::make_shared<FakeElement>();
};

// With the caret at 10 in a ten-unit text, a limit of 4 takes units 6 to 9, "6789", and a larger
// limit clamps to the whole text. With caret 6 and a selection of 3, only the start counts: limit
// 3 gives units 3 to 5, "345".
TEST_F(AXTextTest, TextBeforeCaretTakesUpToMaxLengthUnitsBeforeTheSelectionStartOrNothing) {
    focusText(QStringLiteral("0123456789"), 10);
    EXPECT_EQ(AXText::textBeforeCaret(4), QStringLiteral("6789"));
    EXPECT_EQ(AXText::textBeforeCaret(200), QStringLiteral("0123456789"));

    focusText(QStringLiteral("0123456789"), 6, 3); // the selection's length is not used
    EXPECT_EQ(AXText::textBeforeCaret(3), QStringLiteral("345"));

    // A caret at 0, a missing value, a caret past the end and no focus all give nullopt rather
    // than an empty string, so a caller can tell "unknown" apart from "start of text".
    focusText(QStringLiteral("hello"), 0);
    EXPECT_EQ(AXText::textBeforeCaret(4), std::nullopt); // nothing, not ""

    element->value.reset();
    element->selection = AXText::Range{3, 0};
    EXPECT_EQ(AXText::textBeforeCaret(4), std::nullopt);

    focusText(QStringLiteral("abc"), 7); // a caret beyond the text
    EXPECT_EQ(AXText::textBeforeCaret(4), std::nullopt);

    fakes.accessibility.focused.reset();
    EXPECT_EQ(AXText::textBeforeCaret(4), std::nullopt);
}

// The caret sits at 4, after "a", the two surrogate units and "b". A limit of 2 would start at
// unit 2, inside the pair, so the answer is nullopt rather than a shorter string. A limit of 3
// starts at unit 1 and keeps the whole emoji.
TEST_F(AXTextTest, TextBeforeCaretNeverSplitsACharacterAndReadsOnlyASlice) {
    // "a👋b": the hand is a surrogate pair at units 1-2.
    focusText(QStringLiteral("a\U0001F44Bb"), 4);
    EXPECT_EQ(AXText::textBeforeCaret(2), std::nullopt);
    EXPECT_EQ(AXText::textBeforeCaret(3), QStringLiteral("\U0001F44Bb"));

    // A caret inside the pair.
    focusText(QStringLiteral("a\U0001F44Bb"), 2);
    EXPECT_EQ(AXText::textBeforeCaret(4), std::nullopt);

    // "é" written as e + combining acute: the start may not fall between them.
    focusText(QStringLiteral("xe\u0301y"), 4);
    // The caret is at 4 in x, e, combining acute, y: limit 2 would start on the combining mark, so
    // nullopt; limit 3 starts at e and keeps the cluster whole.
    EXPECT_EQ(AXText::textBeforeCaret(2), std::nullopt);
    EXPECT_EQ(AXText::textBeforeCaret(3), QStringLiteral("e\u0301y"));

    // The caret is at the end of a million units plus "tail". The result still ends in "tail", and
    // the fake records a read under 1000 units, so only a slice near the caret is asked for.
    focusText(QString(1'000'000, QLatin1Char('w')) + QStringLiteral("tail"), 1'000'004);
    EXPECT_EQ(AXText::textBeforeCaret(200)->right(4), QStringLiteral("tail"));
    EXPECT_LT(element->lastTextRead.length, 1000);
}

// Range {6, 5} in "hello world" is "world", while {6, 50} runs past the 11-unit end and gives
// nullopt. An empty range and a negative start also give nullopt, and textReads stays unchanged,
// so both are turned away before the element is asked.
TEST_F(AXTextTest, StringInRangeChecksTheRangeBeforeAsking) {
    focusText(QStringLiteral("hello world"), 0);
    EXPECT_EQ(AXText::string({6, 5}), QStringLiteral("world"));
    EXPECT_EQ(AXText::string({6, 50}), std::nullopt);
    const int reads = element->textReads;
    EXPECT_EQ(AXText::string({3, 0}), std::nullopt);
    EXPECT_EQ(AXText::string({-1, 2}), std::nullopt);
    EXPECT_EQ(element->textReads, reads);
}

// The six selected units read as "secret" until the role becomes SecureTextField, which then gives
// nullopt; an empty selection in an ordinary text area gives nullopt too.
TEST_F(AXTextTest, SelectedTextIsNeverReadFromAPasswordField) {
    focusText(QStringLiteral("secret words"), 0, 6);
    EXPECT_EQ(AXText::selectedText(), QStringLiteral("secret"));
    element->elementRole = AccessibleRole::SecureTextField;
    EXPECT_EQ(AXText::selectedText(), std::nullopt);

    element->elementRole = AccessibleRole::TextArea;
    element->selection = AXText::Range{3, 0};
    EXPECT_EQ(AXText::selectedText(), std::nullopt); // empty selection
}

// Without a settable range nothing is editable. With one, a settable value makes even a StaticText
// element editable. Without a settable value, only TextField, TextArea and ComboBox count, and an
// unknown role or no focus does not.
TEST_F(AXTextTest, EditabilityNeedsASettableRangeThenASettableValueOrAnEditableRole) {
    element->rangeSettable = false;
    EXPECT_FALSE(AXText::focusedIsEditable());

    element->rangeSettable = true;
    element->valueSettable = true;
    element->elementRole = AccessibleRole::StaticText;
    EXPECT_TRUE(AXText::focusedIsEditable());

    element->valueSettable = false;
    EXPECT_FALSE(AXText::focusedIsEditable());
    for (const AccessibleRole role : {AccessibleRole::TextField, AccessibleRole::TextArea, AccessibleRole::ComboBox}) {
        element->elementRole = role;
        EXPECT_TRUE(AXText::focusedIsEditable()) << toString(role).toStdString();
    }
    element->elementRole = std::nullopt;
    EXPECT_FALSE(AXText::focusedIsEditable());

    fakes.accessibility.focused.reset();
    EXPECT_FALSE(AXText::focusedIsEditable());
    EXPECT_EQ(AXText::roleOf(nullptr), std::nullopt);
}

// A set succeeds only when the element accepts it and the selection read back equals the requested
// one. With moveSelectionTo the fake accepts but lands at {11, 0}, and with refuseSelection it
// rejects; both give false.
TEST_F(AXTextTest, SetSelectedRangeIsTrueOnlyWhenTheReadBackMatches) {
    focusText(QStringLiteral("hello world"), 0);
    EXPECT_TRUE(AXText::setSelectedRange(6, 5));
    EXPECT_EQ(AXText::selectedRange(), (AXText::Range{6, 5}));

    element->moveSelectionTo = AXText::Range{11, 0}; // accepted, but the caret went elsewhere
    EXPECT_FALSE(AXText::setSelectedRange(2, 3));

    element->refuseSelection = true;
    EXPECT_FALSE(AXText::setSelectedRange(2, 3));
}

// Zero width is accepted so that a bare caret still has a rectangle; zero height gives nullopt.
TEST_F(AXTextTest, SelectionRectNeedsAHeight) {
    focusText(QStringLiteral("hello"), 5);
    element->selectionBounds = QRect(100, 200, 0, 18); // a caret: zero width is fine
    EXPECT_EQ(AXText::selectionScreenRect(), QRect(100, 200, 0, 18));
    element->selectionBounds = QRect(100, 200, 0, 0);
    EXPECT_EQ(AXText::selectionScreenRect(), std::nullopt);
}

// The application's process id 4242 is the key into windowFrames. A frame with no height, or no
// frontmost application, gives nullopt.
TEST_F(AXTextTest, WindowRectIsTheFrontmostApplicationsFocusedWindowWithAnArea) {
    fakes.workspace.frontmost = Workspace::Application{QStringLiteral("Editor"), QStringLiteral("editor"), {}, 4242};
    fakes.accessibility.windowFrames[4242] = QRect(10, 20, 640, 480);
    EXPECT_EQ(AXText::focusedWindowRect(), QRect(10, 20, 640, 480));

    fakes.accessibility.windowFrames[4242] = QRect(10, 20, 640, 0);
    EXPECT_EQ(AXText::focusedWindowRect(), std::nullopt);

    fakes.workspace.frontmost.reset();
    EXPECT_EQ(AXText::focusedWindowRect(), std::nullopt);

    // Where the window system tells the frame, the application is not asked.
    fakes.workspace.frontmost = Workspace::Application{QStringLiteral("Editor"), QStringLiteral("editor"), {}, 4242};
    fakes.accessibility.windowFrames[4242] = QRect(10, 20, 640, 480);
    // The workspace's frontmostFrame wins over the accessibility frame, and its zero-width frame
    // gives nullopt even though windowFrames still holds a full one.
    fakes.workspace.frontmostFrame = QRect(30, 40, 800, 600);
    EXPECT_EQ(AXText::focusedWindowRect(), QRect(30, 40, 800, 600));
    fakes.workspace.frontmostFrame = QRect(30, 40, 0, 600);
    EXPECT_EQ(AXText::focusedWindowRect(), std::nullopt);
}

// A toolkit fetching the pasted text from us answers nothing else until it has
// it, and a query from our thread would hold up the answer it waits for.
TEST_F(AXTextTest, TheTargetOfAPasteIsNotAskedAnythingUntilItFetchedTheText) {
    // With keepDictationOnClipboard on, no restore timer is involved, so this test only watches
    // the wait for the target's fetch.
    fakes.workspace.frontmost = Workspace::Application{QStringLiteral("Editor"), QStringLiteral("editor"), {}, 4242};
    fakes.accessibility.windowFrames[4242] = QRect(10, 20, 640, 480);
    focusText(QStringLiteral("Dear Sam,"), 9);
    Defaults::shared().set(QStringLiteral("keepDictationOnClipboard"), true);

    PasteService::paste(QStringLiteral(" thanks"));
    EXPECT_EQ(fakes.keySynth.posted, QStringList{QStringLiteral("paste")});
    // Right after the paste keystroke, the focused element is null and the other queries give
    // nullopt, although the fake still has the same focus and frames.
    EXPECT_EQ(AXText::focusedElement(), nullptr);
    EXPECT_EQ(AXText::textBeforeCaret(4), std::nullopt);
    EXPECT_EQ(AXText::focusedWindowRect(), std::nullopt);

    // Once the fake target has fetched the text, the queries answer again: the four units before
    // caret 9 in "Dear Sam," are "Sam,".
    fakes.pasteboard.targetFetches();
    EXPECT_EQ(AXText::textBeforeCaret(4), QStringLiteral("Sam,"));
    EXPECT_EQ(AXText::focusedWindowRect(), QRect(10, 20, 640, 480));

    // Another application taking the clipboard ends the wait as well.
    PasteService::paste(QStringLiteral(" again"));
    EXPECT_EQ(AXText::focusedElement(), nullptr);
    // Another application's copy lifts the block just as a fetch does.
    fakes.pasteboard.otherAppCopies(QStringLiteral("elsewhere"));
    EXPECT_EQ(AXText::textBeforeCaret(4), QStringLiteral("Sam,"));
    // Removes the setting so that it does not carry into later tests through the shared Defaults.
    Defaults::shared().remove(QStringLiteral("keepDictationOnClipboard"));
}

} // namespace
