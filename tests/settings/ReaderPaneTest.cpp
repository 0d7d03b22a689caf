// The Reader page: the pronunciation editor's buttons and rows, the
// read-along choice with its shade, and the hover switch.
#include "mainwindow/ReaderPane.h"
#include "PageRender.h"
#include "mainwindow/ReadAloudSection.h"
#include "reader/FlagMagnifierHover.h"
#include "reader/ReadAloudStore.h"
#include "reader/VoiceAudition.h"
#include "reader/VoicePicker.h"
#include "support/Defaults.h"
#include "support/FakePlatform.h"
#include "support/TempFolder.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Each test gets its own temp defaults file and pronunciation store, and records everything the
// page speaks and every hover start and stop in order, so assertions can check both what was
// called and when.
class ReaderPaneTest : public ::testing::Test {
protected:
    // Wires speech into `spoken` and the two hover callbacks into `hover`, so a test can read back
    // each call in order; no voicePicker is set here, and only the render test adds one.
    ReaderPane::Services services() {
        ReaderPane::Services s;
        s.defaults = &defaults;
        s.readings = &readings;
        s.speak = [this](const QString& text) { spoken << text; };
        s.startHover = [this] { hover << QStringLiteral("start"); };
        s.stopHover = [this] { hover << QStringLiteral("stop"); };
        return s;
    }

    // Declared first, so the fake platform is built before the folder and stores and destroyed
    // after them.
    ScopedFakePlatform platform;
    TempFolder folder;
    // The defaults file and the store both sit in this test's temp folder, so no test sees
    // another's settings.
    Defaults defaults{folder.file(QStringLiteral("defaults.json"))};
    ReadAloudStore readings{folder.file(QStringLiteral("data"))};
    QStringList spoken;
    QStringList hover;
    // The picker's samples go where the page's readings go.
    VoiceAudition audition{[this](const QString& text, const QString&) {
        spoken << text;
        // An audition finishes at once with a ready future; the second argument is ignored.
        return QtFuture::makeReadyFuture();
    }};
    FlagMagnifierHover magnifierHover;
};

// Traced: a word alone is spoken as it is; once the say-as field holds only blanks, a click speaks
// nothing; with say-as text, that text is spoken even though the word is blank. Add stays off in
// every one of these states, because each leaves one field empty or blank.
TEST_F(ReaderPaneTest, PlayNeedsAnyTextAndAddNeedsBothFieldsBeyondBlanks) {
    // The section is built on its own, outside a pane, with its own speak callback into `spoken`.
    ReadAloudSection section(readings, [this](const QString& text) { spoken << text; });
    EXPECT_FALSE(section.playButton()->isEnabled());
    EXPECT_FALSE(section.addButton()->isEnabled());
    // Named by its words: the word it would play, or none.
    EXPECT_EQ(section.playButton()->accessibleName(), QStringLiteral("Hear"));

    section.wordField()->setText(QStringLiteral("Dravick"));
    EXPECT_FALSE(section.addButton()->isEnabled());
    EXPECT_EQ(section.playButton()->accessibleName(), QStringLiteral("Hear Dravick"));
    section.playButton()->click();
    EXPECT_EQ(spoken, QStringList({QStringLiteral("Dravick")}));

    // Blanks only: play is enabled but says nothing; Add stays off.
    section.sayAsField()->setText(QStringLiteral("   "));
    EXPECT_FALSE(section.addButton()->isEnabled());
    section.playButton()->click();
    EXPECT_EQ(spoken.size(), 1);

    // A tab counts as a blank too: a word field of a space and a tab keeps Add off while the
    // say-as field has text.
    section.wordField()->setText(QStringLiteral(" \t"));
    section.sayAsField()->setText(QStringLiteral("drav ick"));
    EXPECT_FALSE(section.addButton()->isEnabled());
    section.playButton()->click();
    EXPECT_EQ(spoken.last(), QStringLiteral("drav ick"));
}

TEST_F(ReaderPaneTest, AddClearsTheFieldsAndRowsFollowTheStore) {
    ReadAloudSection section(readings, [this](const QString& text) { spoken << text; });
    section.wordField()->setText(QStringLiteral("Dravick"));
    section.sayAsField()->setText(QStringLiteral("DRAV-ick"));
    section.addButton()->click();
    EXPECT_TRUE(section.wordField()->text().isEmpty());
    EXPECT_TRUE(section.sayAsField()->text().isEmpty());
    // ASSERT rather than EXPECT, so the row lookups below never index an empty list.
    ASSERT_EQ(readings.entries().size(), 1);
    ASSERT_EQ(section.rows().size(), 1);

    // A row's play button speaks how the word should sound.
    const QList<PlayButton*> plays = section.rows().first()->findChildren<PlayButton*>();
    ASSERT_EQ(plays.size(), 1);
    plays.first()->click();
    EXPECT_EQ(spoken, QStringList({QStringLiteral("DRAV-ick")}));

    // The remove button is found by its accessible name, which carries the word, not by its
    // position among the row's tool buttons.
    QToolButton* remove = nullptr;
    for (QToolButton* button : section.rows().first()->findChildren<QToolButton*>())
        if (button->accessibleName() == QStringLiteral("Remove how Dravick is read"))
            remove = button;
    ASSERT_NE(remove, nullptr);
    remove->click();
    // Removing through the row empties both the store and the row list, so the rows follow the
    // store whether entries come or go.
    EXPECT_TRUE(readings.entries().isEmpty());
    EXPECT_TRUE(section.rows().isEmpty());
}

TEST_F(ReaderPaneTest, FollowingAlongShowsTheShadeAndAnUnknownShadeSelectsNone) {
    ReaderPane pane(services());
    // On a fresh pane the "just read" choice is checked, so the shade row is hidden and the quiet
    // help shown instead.
    EXPECT_TRUE(pane.justRead()->isChecked());
    EXPECT_FALSE(pane.shadeRow()->isVisibleTo(&pane));
    EXPECT_TRUE(pane.quietHelp()->isVisibleTo(&pane));

    // Checking follow-along writes kReadAlongWindow at once and swaps the quiet help for the shade
    // row.
    pane.followAlong()->setChecked(true);
    EXPECT_EQ(defaults.boolean(ReaderPane::kReadAlongWindow), true);
    EXPECT_TRUE(pane.shadeRow()->isVisibleTo(&pane));
    EXPECT_FALSE(pane.quietHelp()->isVisibleTo(&pane));
    // With no shade saved yet, the third shade button is the one checked.
    EXPECT_TRUE(pane.shadeButtons().at(2)->isChecked());
    pane.shadeButtons().at(1)->click();
    // The second button saves "slate" under kReaderShade and writes no "paperShade" key.
    EXPECT_EQ(defaults.string(ReaderPane::kReaderShade), QStringLiteral("slate"));
    EXPECT_FALSE(defaults.contains(QStringLiteral("paperShade")));

    // A saved shade that names none of the buttons leaves every button unchecked in a new pane,
    // rather than falling back to the default one.
    defaults.set(ReaderPane::kReaderShade, QStringLiteral("Sepia"));
    ReaderPane other(services());
    for (QAbstractButton* shade : other.shadeButtons())
        EXPECT_FALSE(shade->isChecked());
}

TEST_F(ReaderPaneTest, TheHoverSwitchStartsAndStopsHoverReadingAtOnce) {
    ReaderPane pane(services());
    // Building the pane with hover off calls neither start nor stop, and the dwell button stays
    // hidden.
    EXPECT_TRUE(hover.isEmpty());
    EXPECT_FALSE(pane.dwellButton()->isVisibleTo(&pane));
    // Turning the switch on calls startHover at once, saves kHoverReadEnabled and shows the dwell
    // button.
    pane.hoverToggle()->setChecked(true);
    EXPECT_EQ(hover, QStringList({QStringLiteral("start")}));
    EXPECT_EQ(defaults.boolean(ReaderPane::kHoverReadEnabled), true);
    EXPECT_TRUE(pane.dwellButton()->isVisibleTo(&pane));
    // No dwell settings in this build: the button is there, disabled.
    EXPECT_FALSE(pane.dwellButton()->isEnabled());
    // Turning it off calls stopHover, so the list holds both calls in the order they were made.
    pane.hoverToggle()->setChecked(false);
    EXPECT_EQ(hover, QStringList({QStringLiteral("start"), QStringLiteral("stop")}));
}

// Takes a bool parameter that is handed to PageRender, so the page is rendered once for each value
// the test is instantiated with.
class ReaderPageRenderTest : public ReaderPaneTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ReaderPageRenderTest, ThePageRendersInTheLook) {
    // Two entries are added before the pane is built, the second one last, so it is expected to be
    // the first row.
    readings.add(QStringLiteral("Dravick"), QStringLiteral("DRAV-ick"));
    readings.add(QStringLiteral("Quorvane"), QStringLiteral("KWOR-vane"));
    // Read-along is on, so the render includes the shade row.
    defaults.set(ReaderPane::kReadAlongWindow, true);
    PageRender render(defaults, GetParam());
    // show() takes a factory for the pane; its result is cast back to ReaderPane, and a null cast
    // means the page shown was not one.
    auto* pane = qobject_cast<ReaderPane*>(render.show(MainWindowPane::Reader, [this] {
        ReaderPane::Services s = services();
        // Only this test supplies a voice picker; its samples go through the fixture's audition
        // and so land in `spoken`.
        s.voicePicker = [this] { return new VoicePicker(VoicePicker::Services::standard(audition, magnifierHover)); };
        return new ReaderPane(s);
    }));
    ASSERT_NE(pane, nullptr);
    // Lets pending layout and painting finish before the picture is saved and compared with the
    // look.
    PageRender::settle();
    render.expectLook(render.save(QStringLiteral("reader")));
    EXPECT_EQ(pane->readAloudSection()->rows().size(), 2);
    EXPECT_TRUE(pane->shadeRow()->isVisibleTo(pane));
    // The newest pronunciation is listed first.
    QStringList texts;
    for (QLabel* label : pane->readAloudSection()->rows().first()->findChildren<QLabel*>())
        texts << label->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("Quorvane")));
}

QUORVANE_INSTANTIATE_LOOKS(ReaderPageRenderTest);

} // namespace
