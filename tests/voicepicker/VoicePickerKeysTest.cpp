/*
 * Drives the voice picker's two keyboard stops, the chip row for languages and the card grid for
 * voices, with key clicks and through the QAccessible action and value interfaces. Each test shows
 * the picker made by PickerFixture inside a Host window. Because keys the picker does not handle
 * travel on to that parent, Host's list tells what the picker passed on. The fixture's recorders
 * then show which focus changes, auditions and stored voices resulted. Language codes such as "a",
 * "b", "e" and "p" are used as the picker reports them.
 */
#include "PickerFixture.h"
#include "reader/VoiceCard.h"
#include "reader/VoiceStop.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// A window around the picker that records the keys reaching it.
class Host : public QWidget {
public:
    // addWidget reparents the picker into this window, so the host deletes it; the size leaves
    // room for more than one card per row, which the grid tests assert.
    explicit Host(VoicePicker* picker) {
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(picker);
        resize(460, 420);
    }
    // Key codes in arrival order; a key appears here only if the picker let it propagate.
    QList<int> keys;

protected:
    void keyPressEvent(QKeyEvent* event) override { keys << event->key(); }
};

// Member order matters: the fixture is built first, the picker is made from it, and the host wraps
// the picker. In reverse destruction the host deletes the picker before the fixture it was made
// from goes away.
struct ShownPicker {
    PickerFixture fixture;
    VoicePicker* picker;
    Host host;

    // `stored` is the voice ID the fixture starts with; empty means none is stored.
    explicit ShownPicker(const QString& stored = QString())
        : fixture(stored), picker(fixture.make().release()), host(picker) {
        host.show();
        host.activateWindow();
        // Key clicks go to the focus widget, so the window must be active before any test sends
        // keys.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&host));
    }
};

TEST(VoicePickerKeysTest, TabReachesEachStopAndArrowsMoveItsCursor) {
    ShownPicker shown;
    VoicePicker& picker = *shown.picker;
    picker.chipRow()->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), picker.chipRow());
    EXPECT_EQ(picker.focusStop(), VoiceFocus::Flags);
    EXPECT_FALSE(picker.chipRow()->testAttribute(Qt::WA_MacShowFocusRect));

    // Right on the chip row moves from the first language to the second, "b".
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    EXPECT_EQ(picker.language(), QStringLiteral("b"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_TRUE(shown.fixture.speech.readings.empty()) << "the chip row does not press";
    // The chip row neither plays nor presses on Space or Return, so both reach the host.
    EXPECT_EQ(shown.host.keys, (QList<int>{Qt::Key_Space, Qt::Key_Return}));

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), picker.cardGrid());
    EXPECT_EQ(picker.focusStop(), VoiceFocus::Voices);
    // Exactly two focus lines, one for the initial focus and one for the Tab, so a stop change is
    // reported once and not as a leave plus an enter.
    EXPECT_EQ(shown.fixture.focusLines, (QStringList{"focus -> flags", "focus -> voices"}))
        << "moving between the stops is one change";
    EXPECT_GT(picker.cardsPerRow(), 1) << "the shown grid is measured";
    QTest::keyClick(picker.cardGrid(), Qt::Key_Right);
    EXPECT_EQ(picker.voiceCursor(), 1);
    QTest::keyClick(picker.cardGrid(), Qt::Key_Space);
    EXPECT_EQ(shown.fixture.audition.playing(), QStringLiteral("bf_isabella"));
    QTest::keyClick(picker.cardGrid(), Qt::Key_Return);
    EXPECT_EQ(shown.fixture.stored(), QStringLiteral("bf_isabella"));
    // Still the two keys from the chip row: Right, Space and Return on the grid were all taken by
    // the picker.
    EXPECT_EQ(shown.host.keys.size(), 2) << "the grid handles Space and Return itself";
}

TEST(VoicePickerKeysTest, GridColumnsMatchTheCardsPerRowOfTheKeys) {
    ShownPicker shown;
    VoicePicker& picker = *shown.picker;
    const int perRow = picker.cardsPerRow();
    ASSERT_GT(perRow, 1);
    const auto& cards = picker.cards();
    // The last card of the first row shares card 0's top, and card `perRow` starts the next row at
    // card 0's left edge, so the measured count matches the laid-out columns.
    EXPECT_EQ(cards[perRow - 1]->y(), cards[0]->y());
    EXPECT_GT(cards[perRow]->y(), cards[0]->y());
    EXPECT_EQ(cards[perRow]->x(), cards[0]->x());
    // The card's content width, its width less a margin on each side, stays between the picker's
    // minimum and maximum.
    EXPECT_GE(cards[0]->width() - 2 * VoiceCard::kMargin, VoicePicker::kCardMinimum);
    EXPECT_LE(cards[0]->width() - 2 * VoiceCard::kMargin, VoicePicker::kCardMaximum);
}

TEST(VoicePickerKeysTest, EscapeClosesAnOpenMagnifierAndOtherwisePassesOn) {
    ShownPicker shown;
    VoicePicker& picker = *shown.picker;
    picker.cardGrid()->setFocus();
    QTest::keyClick(picker.cardGrid(), Qt::Key_Escape);
    EXPECT_EQ(shown.host.keys, QList<int>{Qt::Key_Escape}) << "no magnifier: Escape passes on";

    picker.setMagnifiedID(QStringLiteral("e"));
    ASSERT_NE(picker.magnifierPopup(), nullptr);
    // With a magnifier open, Escape closes it and goes no further; the host's count stays at one.
    QTest::keyClick(picker.magnifierPopup(), Qt::Key_Escape);
    EXPECT_EQ(picker.magnifiedID(), std::nullopt);
    EXPECT_EQ(shown.host.keys.size(), 1) << "swallowed";

    shown.host.hide();
    picker.setMagnifiedID(QStringLiteral("e"));
    // With the host hidden the Escape handling is not in place, so the magnifier stays open.
    QTest::keyClick(&shown.host, Qt::Key_Escape);
    EXPECT_EQ(picker.magnifiedID(), QStringLiteral("e")) << "no filter while the chip row is not shown";
}

TEST(VoicePickerKeysTest, StopsAreSingleAccessibleElementsWithTheirTexts) {
    // A stored "af_sarah" marks one American card as the reading voice, which shows up in the
    // grid's value texts below.
    ShownPicker shown(QStringLiteral("af_sarah"));
    VoicePicker& picker = *shown.picker;
    QAccessibleInterface* row = QAccessible::queryAccessibleInterface(picker.chipRow());
    QAccessibleInterface* grid = QAccessible::queryAccessibleInterface(picker.cardGrid());
    ASSERT_TRUE(row && grid);
    // Each stop is a single element: its chips or cards are not exposed as children.
    EXPECT_EQ(row->childCount(), 0) << "the chips are hidden";
    EXPECT_EQ(grid->childCount(), 0) << "the cards are hidden";
    EXPECT_EQ(row->text(QAccessible::Name), QStringLiteral("Language"));
    EXPECT_EQ(row->text(QAccessible::Value), QStringLiteral("American, 9 voices"));
    EXPECT_EQ(grid->text(QAccessible::Name), QStringLiteral("American voices"));
    EXPECT_EQ(grid->text(QAccessible::Value), QStringLiteral("Wren, American, warm (default)"));
    EXPECT_TRUE(row->state().focusable);
    const QAccessibleInterface* pickerInterface = QAccessible::queryAccessibleInterface(&picker);
    EXPECT_GE(pickerInterface->indexOfChild(row), 0);
    EXPECT_GE(pickerInterface->indexOfChild(grid), 0);

    QAccessibleActionInterface* rowActions = row->actionInterface();
    QAccessibleActionInterface* gridActions = grid->actionInterface();
    ASSERT_TRUE(rowActions && gridActions);
    EXPECT_FALSE(rowActions->actionNames().contains(QAccessibleActionInterface::pressAction()));
    EXPECT_TRUE(gridActions->actionNames().contains(QAccessibleActionInterface::pressAction()));

    // Decrease at the first language leaves it there rather than wrapping to the last.
    rowActions->doAction(QAccessibleActionInterface::decreaseAction());
    EXPECT_EQ(picker.language(), QStringLiteral("a")) << "no wrap at the first chip";
    rowActions->doAction(QAccessibleActionInterface::increaseAction());
    EXPECT_EQ(row->text(QAccessible::Value), QStringLiteral("British, 4 voices"));
    EXPECT_EQ(grid->text(QAccessible::Name), QStringLiteral("British voices"));
    rowActions->doAction(QAccessibleActionInterface::decreaseAction());

    // Two increases move the grid cursor to the third card; a decrease and two presses then
    // audition and store the second card, and the "your reading voice" label moves to it.
    gridActions->doAction(QAccessibleActionInterface::increaseAction());
    gridActions->doAction(QAccessibleActionInterface::increaseAction());
    EXPECT_EQ(grid->text(QAccessible::Value), QStringLiteral("Hazel, American, even, your reading voice"));
    gridActions->doAction(QAccessibleActionInterface::decreaseAction());
    gridActions->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(shown.fixture.audition.playing(), QStringLiteral("af_bella"));
    gridActions->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(shown.fixture.stored(), QStringLiteral("af_bella"));
    EXPECT_EQ(grid->text(QAccessible::Value), QStringLiteral("Lark, American, bright, your reading voice"));
}

// What a screen reader reads of a stop: its place as a number and its words as text.
struct StopReading {
    double place = -1;
    double last = -1;
    QString words;
};

// Reads the cursor's place and the last place from the value interface, and the whole text from
// the text interface.
StopReading readStop(QAccessibleInterface* stop) {
    StopReading reading;
    if (QAccessibleValueInterface* value = stop->valueInterface()) {
        reading.place = value->currentValue().toDouble();
        reading.last = value->maximumValue().toDouble();
    }
    if (QAccessibleTextInterface* text = stop->textInterface())
        reading.words = text->text(0, text->characterCount());
    return reading;
}

TEST(VoicePickerKeysTest, AStopsValueIsItsCursorsPlaceAndItsWordsAreItsText) {
    ShownPicker shown;
    VoicePicker& picker = *shown.picker;
    QAccessibleInterface* row = QAccessible::queryAccessibleInterface(picker.chipRow());
    QAccessibleInterface* grid = QAccessible::queryAccessibleInterface(picker.cardGrid());
    ASSERT_TRUE(row && grid);
    ASSERT_TRUE(row->valueInterface() && grid->valueInterface());

    StopReading language = readStop(row);
    EXPECT_EQ(language.place, 0);
    // The maximum is the last index, so 5 means six languages.
    EXPECT_EQ(language.last, 5) << "six languages";
    EXPECT_EQ(language.words, QStringLiteral("American, 9 voices"));
    row->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
    language = readStop(row);
    EXPECT_EQ(language.place, 1);
    EXPECT_EQ(language.words, QStringLiteral("British, 4 voices"));

    // Changing the language puts the grid back at its first card, and its maximum becomes the new
    // language's last index.
    StopReading voice = readStop(grid);
    EXPECT_EQ(voice.place, 0);
    EXPECT_EQ(voice.last, 3) << "four British voices";
    EXPECT_EQ(voice.words, QStringLiteral("Ivy, British"));
    // Setting a place walks the cursor there, and no further than the ends.
    grid->valueInterface()->setCurrentValue(2);
    EXPECT_EQ(picker.voiceCursor(), 2);
    EXPECT_EQ(readStop(grid).words, QStringLiteral("Reed, British"));
    // Out-of-range values are clamped: 40 stops at the last card (3) and, below, -3 stops at the
    // first language.
    grid->valueInterface()->setCurrentValue(40);
    EXPECT_EQ(picker.voiceCursor(), 3);
    row->valueInterface()->setCurrentValue(5);
    EXPECT_EQ(picker.language(), QStringLiteral("p"));
    row->valueInterface()->setCurrentValue(-3);
    EXPECT_EQ(picker.language(), QStringLiteral("a"));
    // With no stored voice, the default card carries the "your reading voice" label.
    EXPECT_EQ(readStop(grid).words, QStringLiteral("Wren, American, warm (default), your reading voice"));
}

TEST(VoicePickerKeysTest, AScreenReadersIncreaseMovesOnFromTheLanguageItAnnounced) {
    // A stored British voice opens the picker on British while the keyboard
    // has never been on the chip row.
    ShownPicker shown(QStringLiteral("bf_emma"));
    VoicePicker& picker = *shown.picker;
    ASSERT_EQ(picker.language(), QStringLiteral("b"));
    QAccessibleInterface* row = QAccessible::queryAccessibleInterface(picker.chipRow());
    // Increase moves on from the language the row announces ("b" to "e"), not from a chip cursor
    // the keyboard never set.
    row->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
    EXPECT_EQ(picker.language(), QStringLiteral("e"));
    EXPECT_EQ(readStop(row).words, QStringLiteral("Spanish, 3 voices"));
    row->actionInterface()->doAction(QAccessibleActionInterface::decreaseAction());
    row->actionInterface()->doAction(QAccessibleActionInterface::decreaseAction());
    EXPECT_EQ(picker.language(), QStringLiteral("a"));
}

} // namespace
