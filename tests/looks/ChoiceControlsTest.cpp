// The shared controls as the keyboard and a screen reader work them: the
// arrow keys choose within a row of choices and stop at its ends, Tab enters
// it at the choice and leaves it, wherever the choice was made; a link in a
// label is one Tab stop; a combo box on a settings page is named by its label
// and shows its item as its value. (The actions of every kind of choice are
// tried on the real program, over AT-SPI.)
#include "looks/ChoiceGroup.h"
#include "looks/LinkLabel.h"
#include "looks/SegmentedChoice.h"
#include "looks/SettingsForm.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QUrl>
#include <QVBoxLayout>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

QStringList checkedLabels(const SegmentedChoice& choice) {
    QStringList checked;
    for (QAbstractButton* button : choice.buttons())
        if (button->isChecked())
            checked << button->text();
    return checked;
}

// A field, a row of three choices with the middle one chosen, and a check box
// after them, in a window that has the focus.
class ChoiceRow : public ::testing::Test {
protected:
    void SetUp() override {
        auto* column = new QVBoxLayout(&window);
        column->addWidget(before);
        for (const char* option : {"One", "Two", "Three"})
            choice->addOption(QString::fromLatin1(option), QString::fromLatin1(option).toLower());
        column->addWidget(choice);
        column->addWidget(after);
        choice->select(QStringLiteral("two"));
        // As the owners do: what is chosen is stored, and shown.
        QObject::connect(choice, &SegmentedChoice::chosen, choice, &SegmentedChoice::select);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    QAbstractButton* button(int index) const { return choice->buttons().at(index); }

    QWidget window;
    QLineEdit* before = new QLineEdit;
    SegmentedChoice* choice = new SegmentedChoice;
    QCheckBox* after = new QCheckBox(QStringLiteral("After"));
};

TEST_F(ChoiceRow, TabEntersAtTheChoiceTheArrowsChooseWithinTheRowAndTabLeavesIt) {
    QSignalSpy chosen(choice, &SegmentedChoice::chosen);
    before->setFocus();
    QTest::keyClick(before, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), button(1)) << "Tab did not enter at the choice";

    QTest::keyClick(button(1), Qt::Key_Right);
    EXPECT_EQ(QApplication::focusWidget(), button(2));
    EXPECT_EQ(checkedLabels(*choice), QStringList{QStringLiteral("Three")});
    QTest::keyClick(button(2), Qt::Key_Right);
    EXPECT_EQ(QApplication::focusWidget(), button(2)) << "Right on the last choice left the row";
    EXPECT_EQ(chosen.size(), 1);

    QTest::keyClick(button(2), Qt::Key_Up);
    QTest::keyClick(button(1), Qt::Key_Left);
    EXPECT_EQ(QApplication::focusWidget(), button(0));
    EXPECT_EQ(checkedLabels(*choice), QStringList{QStringLiteral("One")});
    QTest::keyClick(button(0), Qt::Key_Left);
    EXPECT_EQ(QApplication::focusWidget(), button(0));

    QTest::keyClick(button(0), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), after) << "Tab stayed in the row";
    QTest::keyClick(after, Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), button(0)) << "Shift-Tab did not come back to the choice";
}

// Two radio buttons between a field and a check box, the second chosen, in a
// window that has the focus.
class RadioPair : public ::testing::Test {
protected:
    void SetUp() override {
        auto* column = new QVBoxLayout(&window);
        column->addWidget(before);
        column->addWidget(first);
        column->addWidget(second);
        column->addWidget(after);
        auto* exclusive = new QButtonGroup(&window);
        exclusive->addButton(first);
        exclusive->addButton(second);
        second->setChecked(true);
        keys->add(first);
        keys->add(second);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    QWidget* tabFrom(QWidget* from) {
        from->setFocus();
        QTest::keyClick(from, Qt::Key_Tab);
        return QApplication::focusWidget();
    }

    QWidget window;
    QLineEdit* before = new QLineEdit;
    QRadioButton* first = new QRadioButton(QStringLiteral("First"));
    QRadioButton* second = new QRadioButton(QStringLiteral("Second"));
    QCheckBox* after = new QCheckBox(QStringLiteral("After"));
    ChoiceGroup* keys = new ChoiceGroup(&window);
};

TEST_F(RadioPair, TabEntersAtTheChosenRadioButtonAsChosenFirstAndAsChosenLater) {
    EXPECT_EQ(tabFrom(before), second) << "Tab entered on the unchosen button";
    QTest::keyClick(second, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), after) << "the group has one Tab stop";

    // Chosen without the keyboard, as a screen reader's action or a click that takes no focus does.
    first->click();
    ASSERT_TRUE(first->isChecked());
    EXPECT_EQ(tabFrom(before), first);
    QTest::keyClick(first, Qt::Key_Up);
    EXPECT_EQ(QApplication::focusWidget(), first) << "Up on the first button left the group";
    QTest::keyClick(first, Qt::Key_Down);
    EXPECT_TRUE(second->isChecked());
    QTest::keyClick(second, Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), second) << "Down on the last button left the group";
}

// Takes the web links a test's controls open, in place of the browser.
class OpenedLinks : public QObject {
    Q_OBJECT
public:
    OpenedLinks() { QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open"); }
    ~OpenedLinks() override { QDesktopServices::unsetUrlHandler(QStringLiteral("https")); }

    QList<QUrl> opened;

public slots:
    void open(const QUrl& url) { opened << url; }
};

TEST(LinkLabelTest, TabStopsOnceOnTheLinkAndReturnOpensIt) {
    OpenedLinks links;
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* before = new QLineEdit;
    auto* link = new LinkLabel(QUrl(QStringLiteral("https://quorvane.example/about?a=1&b=2")),
                               QStringLiteral("quorvane.example"));
    auto* after = new QLineEdit;
    column->addWidget(before);
    column->addWidget(link);
    column->addWidget(after);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    EXPECT_EQ(link->text().count(QStringLiteral("<a ")), 1);

    before->setFocus();
    QTest::keyClick(before, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), link);
    QTest::keyClick(link, Qt::Key_Return);
    EXPECT_EQ(links.opened, QList<QUrl>{QUrl(QStringLiteral("https://quorvane.example/about?a=1&b=2"))})
        << "the first stop on the label is not its link";
    QTest::keyClick(link, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), after) << "Tab stopped on the label twice";

    QTest::keyClick(after, Qt::Key_Backtab);
    ASSERT_EQ(QApplication::focusWidget(), link);
    EXPECT_EQ(link->selectedText(), QStringLiteral("quorvane.example")) << "Shift-Tab did not come back to the link";
    QTest::keyClick(link, Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), before) << "Shift-Tab stopped on the label twice";
}

TEST(ComboBoxAccess, AComboBoxBesideALabelIsNamedByItAndShowsItsItemAsValueAndText) {
    SettingsForm form(QStringLiteral("Page"));
    auto* combo = new QComboBox;
    combo->addItems({QStringLiteral("English"), QStringLiteral("Spanish"), QStringLiteral("French")});
    combo->setCurrentIndex(1);
    form.addSection(QStringLiteral("Languages"))->addLabelled(QStringLiteral("Into"), combo);
    auto* unlabelled = new QComboBox;
    unlabelled->addItem(QStringLiteral("Alone"));
    form.addWidget(unlabelled);

    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(combo);
    ASSERT_NE(access, nullptr);
    EXPECT_EQ(access->role(), QAccessible::ComboBox);
    EXPECT_EQ(access->text(QAccessible::Name), QStringLiteral("Into"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(unlabelled)->text(QAccessible::Name), QStringLiteral("Alone"));

    // What it shows now, where a screen reader reads it.
    combo->setCurrentIndex(2);
    EXPECT_EQ(access->text(QAccessible::Value), QStringLiteral("French"));
    QAccessibleTextInterface* shown = access->textInterface();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->text(0, shown->characterCount()), QStringLiteral("French"));
    EXPECT_EQ(access->childCount(), 1) << "the list of items";
}

} // namespace

#include "ChoiceControlsTest.moc"
