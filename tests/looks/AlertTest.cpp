// The message boxes that put questions to the user: how each way of closing
// one answers, and that none of them can hold up a quit.
#include "looks/Alert.h"
#include "support/Artifacts.h"
#include "support/RenderCheck.h"
#include "support/ScopedLook.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

namespace {

// Each test shows its questions through messageBoxPresenter and collects the button index each one
// is answered with, in the order the answers arrive. TearDown closes whatever a test left open, so
// box() in the next test cannot find an old box.
class AlertTest : public ::testing::Test {
protected:
    // The wait of up to 5 s is for any visible box, so a box still open from before satisfies it
    // at once. An ASSERT in a helper returns only from the helper, so after a timeout the test
    // goes on and fails at its own checks.
    void show(Alert alert) {
        messageBoxPresenter()(alert, [this](int button) { answers.append(button); });
        ASSERT_TRUE(QTest::qWaitFor([] { return box() != nullptr; }, 5000));
    }

    // Returns the first visible QMessageBox among the top-level widgets, or null when none is
    // shown; with two boxes open it is whichever QApplication lists first.
    static QMessageBox* box() {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (auto* found = qobject_cast<QMessageBox*>(window); found && found->isVisible())
                return found;
        }
        return nullptr;
    }

    // Three buttons and no cancelButton, so Escape answers with the last index, 2; the title
    // carries markup that must show as plain text.
    static Alert trustQuestion() {
        Alert alert;
        alert.title = QStringLiteral("Notes from <b>a phone</b>");
        alert.buttons = {QStringLiteral("Add and remember"), QStringLiteral("Add just this once"),
                         QStringLiteral("Discard")};
        return alert;
    }

    // qWait(0) lets the dismissals' events run before the next test starts.
    void TearDown() override {
        dismissOpenAlerts();
        QTest::qWait(0);
    }

    QList<int> answers;
};

TEST_F(AlertTest, EscapeAndTheCloseButtonGiveTheCancelAnswer) {
    show(trustQuestion());
    QTest::keyClick(box(), Qt::Key_Escape);
    // The answer may come only once events have run, so it is awaited rather than read at once.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !answers.isEmpty(); }, 5000));
    EXPECT_EQ(answers, QList<int>{2}) << "the last button cancels";

    Alert named = trustQuestion();
    // Names the second button as the cancel one, so closing the window must report 1, not the
    // default 2.
    named.cancelButton = 1;
    show(named);
    EXPECT_TRUE(box()->close()) << "a question must not refuse to close";
    ASSERT_TRUE(QTest::qWaitFor([this] { return answers.size() == 2; }, 5000));
    EXPECT_EQ(answers.last(), 1);
}

// Both boxes are open at once; a single dismissOpenAlerts call must answer each with -1 and leave
// none visible.
TEST_F(AlertTest, AQuitDismissesOpenQuestionsUnanswered) {
    show(trustQuestion());
    show(trustQuestion());
    dismissOpenAlerts();
    ASSERT_TRUE(QTest::qWaitFor([this] { return answers.size() == 2; }, 5000));
    EXPECT_EQ(answers, (QList<int>{-1, -1}));
    EXPECT_EQ(box(), nullptr);
}

// The messages of one logging category while it lives.
class LogCapture {
public:
    // Only one capture can be current, since s_current is a single static; the handler it replaces
    // is kept and put back by the destructor.
    explicit LogCapture(const char* category) : m_category(category) {
        s_current = this;
        m_previous = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture() {
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    QStringList messages;

private:
    // Compares the category name byte for byte; messages with no category or another one are
    // dropped.
    static void handle(QtMsgType, const QMessageLogContext& context, const QString& message) {
        if (s_current && context.category && QByteArray(context.category) == s_current->m_category)
            s_current->messages.append(message);
    }
    static inline LogCapture* s_current = nullptr;
    QByteArray m_category;
    QtMessageHandler m_previous = nullptr;
};

// Every label in the box must show plain text and open no links, and the title and the text must
// each appear character for character.
TEST_F(AlertTest, TextFromOutsideIsShownAsItIs) {
    Alert alert = trustQuestion();
    alert.title = QStringLiteral("Notes from <a href=\"http://example.invalid/\">Tap to verify this phone</a>");
    alert.text = QStringLiteral("<font size=6 color=red>Update notes</font>");
    show(alert);
    const QList<QLabel*> labels = box()->findChildren<QLabel*>();
    QStringList texts;
    for (const QLabel* label : labels) {
        texts.append(label->text());
        EXPECT_EQ(label->textFormat(), Qt::PlainText)
            << label->objectName().toStdString() << ": " << label->text().toStdString();
        EXPECT_FALSE(label->openExternalLinks()) << label->objectName().toStdString();
    }
    EXPECT_TRUE(texts.contains(alert.title)) << "the title is shown as written";
    EXPECT_TRUE(texts.contains(alert.text)) << "the text is shown as written";
}

TEST_F(AlertTest, AHugeTextIsCutToTwentyLinesAndGoesWholeToTheLog) {
    // What a swap that ran out of disk space prints: one line per file.
    QString detail;
    for (int i = 0; i < 20000; ++i)
        detail +=
            QStringLiteral("cp: cannot create regular file '/opt/quorvane/lib/file-%1.so': No space left on device\n")
                .arg(i);
    Alert alert = trustQuestion();
    alert.text = detail;
    LogCapture log("quorvane.looks");
    show(alert);
    QLabel* shown = nullptr;
    for (QLabel* label : box()->findChildren<QLabel*>()) {
        if (label->text().startsWith(QStringLiteral("cp: ")))
            shown = label;
    }
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->text().toStdString(),
              (detail.section(QLatin1Char('\n'), 0, kAlertMaxLines - 1) + QChar(0x2026)).toStdString());
    EXPECT_LT(box()->height(), 800) << "the question fits on a screen";
    ASSERT_EQ(log.messages.size(), 1);
    EXPECT_TRUE(log.messages[0].endsWith(detail)) << "the whole text is logged";
}

TEST(AlertText, IsBoundedByLinesAndCharactersAndNeverSplitsACharacter) {
    const QString line = QStringLiteral("a line\n");
    // 19 full lines and an unbroken last one make 20 lines and stay whole; a 21st line makes the
    // cut end the 20th line, without its break, in an ellipsis.
    EXPECT_EQ(boundedAlertText(line.repeated(19) + QStringLiteral("last")), line.repeated(19) + QStringLiteral("last"));
    EXPECT_EQ(boundedAlertText(line.repeated(20) + QStringLiteral("one more")),
              line.repeated(19) + QStringLiteral("a line\u2026"));
    EXPECT_EQ(boundedAlertText(line.repeated(20)), line.repeated(20)) << "a closing line break is no 21st line";

    // Exactly kAlertMaxCharacters units stay whole; one more is replaced by the ellipsis.
    const QString longest(kAlertMaxCharacters, QLatin1Char('x'));
    EXPECT_EQ(boundedAlertText(longest), longest);
    EXPECT_EQ(boundedAlertText(longest + QLatin1Char('y')), longest + QChar(0x2026));
    // An emoji whose two halves straddle the limit is left out whole.
    const QString straddling =
        QString(kAlertMaxCharacters - 1, QLatin1Char('x')) + QStringLiteral("\U0001F600 and more");
    // The emoji's two units sit at kAlertMaxCharacters - 1 and kAlertMaxCharacters; keeping only
    // the first would leave half a pair, so both go and the ellipsis follows the x's.
    EXPECT_EQ(boundedAlertText(straddling), QString(kAlertMaxCharacters - 1, QLatin1Char('x')) + QChar(0x2026));
    EXPECT_EQ(boundedAlertText(QString()), QString());
}

// In each look a warning box is saved as a picture and checked for readable text, then dismissed
// and waited away, or box() would find it in the next look.
TEST_F(AlertTest, TheBoxReadsInBothLooks) {
    for (const bool dark : {false, true}) {
        const ScopedLook look(dark);
        Alert alert = trustQuestion();
        alert.style = Alert::Style::Warning;
        alert.text = QStringLiteral("3 notes arrived from a phone this computer has not seen before. Are they "
                                    "yours?\n\nThe first begins: \u201CPick up the milk and eggs on the\u2026\u201D");
        show(alert);
        QApplication::processEvents();
        const QString name = dark ? QStringLiteral("alert-dark") : QStringLiteral("alert-light");
        Artifacts::save(box()->grab().toImage(), name + QStringLiteral(".png"));
        RenderCheck::expectReadable(*box(), name);
        dismissOpenAlerts();
        ASSERT_TRUE(QTest::qWaitFor([] { return box() == nullptr; }, 5000));
    }
}

} // namespace
