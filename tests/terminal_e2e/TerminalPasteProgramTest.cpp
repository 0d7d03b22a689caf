// The real program dictating into real terminal emulators on the harness's
// desktop: xterm, uxterm and urxvt, which bind no Ctrl+Shift+V and paste the
// PRIMARY selection on Shift+Insert, and stterm, which pastes the clipboard on
// Ctrl+Shift+V; then a Qt field, which pastes it on Ctrl+V. Each terminal's
// shell runs `cat` in raw mode into a file, which so holds every byte the
// terminal handed on: a dictation and a paste of the last dictation land
// there as the sentence and nothing else, and the clipboard and the selection
// the user had before are theirs again afterwards.
#include "dictation_e2e/DictationTarget.h"
#include "engine/MlxServer.h"
#include "support/EngineDesktopTest.h"
#include "support/EngineWait.h"
#include "support/MicrophoneFeed.h"
#include "support/ProgramRun.h"
#include "support/TerminalTarget.h"
#include "support/XTestKeyboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <iostream>

using namespace std::chrono_literals;

namespace {

const QString kSentence = QStringLiteral("please send the quarterly report to the finance team by friday");
const QString kTrace = QStringLiteral(".local/share/Quorvane/bubble-trace.log");
const QString kHistory = QStringLiteral(".local/share/Quorvane Native/history.json");
// A paste's text is fetched at once, or the selection comes back at the
// paste's cap; either is well within this.
constexpr int kLandingWaitMs = 10000;

// The bytes as text and in hexadecimal, for a failure and the test's log.
std::string describe(const QByteArray& bytes) {
    return QStringLiteral("\"%1\" (%2 bytes: %3)")
        .arg(QString::fromUtf8(bytes))
        .arg(bytes.size())
        .arg(QString::fromLatin1(bytes.toHex(' ')))
        .toStdString();
}

// Whether `bytes` holds a control byte, one a terminal's shell acts on.
bool hasControlByte(const QByteArray& bytes) {
    return std::any_of(bytes.cbegin(), bytes.cend(), [](char byte) {
        const auto value = static_cast<unsigned char>(byte);
        return value < 0x20 || value == 0x7f;
    });
}

class TerminalPasteProgramTest : public EngineDesktopTest {
protected:
    qsizetype takesStarted() const { return home.read(kTrace).count("start  device="); }

    // The dictations in the program's history, newest first.
    QJsonArray history() const { return QJsonDocument::fromJson(home.read(kHistory)).array(); }

    // The user's own clipboard and selection, which this test process holds.
    static void holdUsersOwn(const QString& where) {
        QGuiApplication::clipboard()->setText(QStringLiteral("copied by the user before ") + where,
                                              QClipboard::Clipboard);
        QGuiApplication::clipboard()->setText(QStringLiteral("selected by the user before ") + where,
                                              QClipboard::Selection);
    }

    // Waits until the user's clipboard and selection hold what they held
    // before, the one the paste went through served by the program that
    // borrowed it and put it back, the other still this process's own.
    static testing::AssertionResult usersOwnIsBack(const QString& where, QClipboard::Mode borrowed) {
        QClipboard* clipboard = QGuiApplication::clipboard();
        const QClipboard::Mode untouched =
            borrowed == QClipboard::Selection ? QClipboard::Clipboard : QClipboard::Selection;
        const auto owns = [clipboard](QClipboard::Mode mode) {
            return mode == QClipboard::Selection ? clipboard->ownsSelection() : clipboard->ownsClipboard();
        };
        QString copied, selected;
        const bool back = QTest::qWaitFor(
            [&] {
                copied = clipboard->text(QClipboard::Clipboard);
                selected = clipboard->text(QClipboard::Selection);
                return !owns(borrowed) && owns(untouched)
                       && copied == QStringLiteral("copied by the user before ") + where
                       && selected == QStringLiteral("selected by the user before ") + where;
            },
            kLandingWaitMs);
        if (back)
            return testing::AssertionSuccess();
        return testing::AssertionFailure()
               << "the clipboard holds \"" << copied.toStdString() << "\" and the selection \""
               << selected.toStdString() << "\"" << (owns(borrowed) ? " (never borrowed)" : "");
    }

    // Dictates the sentence into the focused application; gives the text the
    // program recorded for it, empty when no take ended.
    QString dictate() {
        const qsizetype before = takesStarted();
        const qsizetype recorded = history().size();
        keyboard.chord({"Control_L", "Alt_L", "d"});
        if (!QTest::qWaitFor([&] { return takesStarted() > before; }, 5000)) {
            ADD_FAILURE() << "the hotkey did not start a dictation";
            return {};
        }
        MicrophoneFeed::say(speech, 800ms);
        keyboard.chord({"Control_L", "Alt_L", "d"});
        if (!QTest::qWaitFor([&] { return history().size() > recorded; }, 30000)) {
            ADD_FAILURE() << "no dictation was recorded\ntrace:\n" << home.read(kTrace).toStdString();
            return {};
        }
        return history().first().toObject().value(QStringLiteral("text")).toString();
    }

    ProgramHome home{R"({"onboardingDone":true,"openWindowAtLaunch":false,"keepDictationOnClipboard":false})"};
    XTestKeyboard keyboard;
    QByteArray speech;
};

TEST_F(TerminalPasteProgramTest, DictationsAndPasteLastLandInEachTerminalAsTheSentenceAndTheUsersOwnComesBack) {
    // Only the program's own engine may answer.
    MlxServer::shared().stop();
    ASSERT_TRUE(waitForEngine(false));
    ASSERT_TRUE(keyboard.isOpen());
    speech = MicrophoneFeed::spokenPcm(home, kSentence, QStringLiteral("awb"));
    ASSERT_GT(speech.size(), 16000 * 2) << "flite did not speak";
    ASSERT_TRUE(chordsAreFree(keyboard, {"d", "r", "v"}));
    QProcess program;
    ASSERT_TRUE(startProgram(program, home, engine));
    ASSERT_TRUE(waitForEngine(true, 90000)) << "the program's speech server did not answer";
    // A chord the program has not bound yet would reach the terminal.
    ASSERT_TRUE(QTest::qWaitFor([&] { return keyboard.controlAltHeld("d") && keyboard.controlAltHeld("v"); }, 30000))
        << "the program did not bind its hotkeys";

    struct Terminal {
        const char* program;
        // Whether a take is dictated into it; the last take is pasted into each.
        bool dictated;
        QClipboard::Mode pastesFrom;
    };
    const Terminal terminals[] = {
        {"xterm", true, QClipboard::Selection},
        {"urxvt", true, QClipboard::Selection},
        {"uxterm", false, QClipboard::Selection},
        {"stterm", true, QClipboard::Clipboard},
    };
    QString last;
    for (const Terminal& terminal : terminals) {
        const QString name = QString::fromLatin1(terminal.program);
        SCOPED_TRACE(terminal.program);
        TerminalTarget target(name);
        ASSERT_TRUE(target.ready()) << "the terminal did not start";
        ASSERT_TRUE(target.focus()) << "the terminal did not take the focus";
        holdUsersOwn(name);

        QByteArray expected;
        if (terminal.dictated) {
            last = dictate();
            ASSERT_FALSE(last.isEmpty());
            EXPECT_TRUE(last.contains(QStringLiteral("report"), Qt::CaseInsensitive)) << last.toStdString();
            expected = last.toUtf8();
            const bool landed =
                QTest::qWaitFor([&] { return target.received().size() >= expected.size(); }, kLandingWaitMs);
            std::cerr << terminal.program << " received from a dictation: " << describe(target.received()) << "\n";
            EXPECT_TRUE(landed && target.received() == expected)
                << "received " << describe(target.received()) << ", recorded " << last.toStdString() << "\ntrace:\n"
                << home.read(kTrace).toStdString();
            EXPECT_TRUE(usersOwnIsBack(name, terminal.pastesFrom)) << "after the dictation";
        }

        ASSERT_FALSE(last.isEmpty());
        keyboard.chord({"Control_L", "Alt_L", "v"});
        expected += last.toUtf8();
        const bool landed =
            QTest::qWaitFor([&] { return target.received().size() >= expected.size(); }, kLandingWaitMs);
        EXPECT_TRUE(landed && target.received() == expected) << "received " << describe(target.received());
        EXPECT_FALSE(hasControlByte(target.received())) << describe(target.received());
        EXPECT_TRUE(usersOwnIsBack(name, terminal.pastesFrom)) << "after the paste of the last dictation";
        if (HasFatalFailure())
            return;
    }

    // A Qt field pastes the clipboard on Ctrl+V.
    DictationTarget field;
    ASSERT_TRUE(field.ready());
    ASSERT_TRUE(field.focusLine());
    holdUsersOwn(QStringLiteral("the field"));
    keyboard.chord({"Control_L", "Alt_L", "v"});
    QString typed;
    EXPECT_TRUE(QTest::qWaitFor([&] { return (typed = field.text().value_or(QString())) == last; }, kLandingWaitMs))
        << "the field holds \"" << typed.toStdString() << "\"";
    EXPECT_TRUE(usersOwnIsBack(QStringLiteral("the field"), QClipboard::Clipboard));

    EXPECT_TRUE(endProgram(program));
}

} // namespace
