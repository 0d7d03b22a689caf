// The real program on the harness's desktop, its keys held down the way a
// user lingers on them: the stop press of the dictation key, the paste-last
// key and the double-tap of the right Super key, each tapped or held from a
// tenth of a second to a second. Every take and every paste of the last
// dictation lands in a window of another process exactly once, and the
// program ends cleanly. The user's keys come from the server's own keyboard,
// a device apart from the one the program posts its keystrokes on.
#include "dictation_e2e/DictationTarget.h"
#include "engine/MlxServer.h"
#include "support/EngineDesktopTest.h"
#include "support/EngineWait.h"
#include "support/MicrophoneFeed.h"
#include "support/ProgramRun.h"
#include "support/XTestKeyboard.h"

#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>

using namespace std::chrono_literals;

namespace {

// How long the user keeps the keys down: a tap, then longer than the
// program takes to paste, and past the keyboard's repeat delay.
constexpr std::chrono::milliseconds kHolds[] = {0ms, 100ms, 300ms, 600ms, 1000ms};
// Time for a second paste, or a held key's repeat, to arrive after the first.
constexpr std::chrono::milliseconds kAfterLanding{400};

const QString kTrace = QStringLiteral(".local/share/Quorvane/bubble-trace.log");

class HeldHotkeysProgramTest : public EngineDesktopTest {
protected:
    void rightSuperTap() { keyboard.tap("Super_R"); }
    // The program binds its keys once its launch has run: until a take has
    // started the key is pressed again.
    void startWithDictationKey() {
        const qsizetype before = takesStarted();
        for (int attempt = 0; attempt < 10 && takesStarted() == before; ++attempt) {
            keyboard.chord({"Control_L", "Alt_L", "d"});
            (void)QTest::qWaitFor([&] { return takesStarted() > before; }, 2000);
        }
    }

    qsizetype takesStarted() const { return home.read(kTrace).count("start  device="); }

    // The clipboard's text as the target reads it.
    QString clipboardText() {
        const QString answer =
            target->ask(QStringLiteral("clipboard"), QStringLiteral("clipboard")).value_or(QString());
        return QString::fromUtf8(QByteArray::fromBase64(answer.section(u' ', 2).toLatin1()));
    }

    // Waits for text in the emptied field, and a moment longer for anything
    // that would follow it; the field then holds the clipboard's text, once.
    testing::AssertionResult landsOnce(std::chrono::milliseconds patience) {
        QString typed;
        (void)QTest::qWaitFor(
            [&] {
                typed = target->text().value_or(QString());
                return !typed.isEmpty();
            },
            int(patience.count()));
        if (typed.isEmpty())
            return testing::AssertionFailure() << "nothing landed";
        QTest::qWait(int(kAfterLanding.count()));
        typed = target->text().value_or(QString());
        const QString copied = clipboardText();
        if (typed != copied)
            return testing::AssertionFailure() << "the field holds \"" << typed.toStdString() << "\", the clipboard \""
                                               << copied.toStdString() << "\"";
        return testing::AssertionSuccess();
    }

    // One take into the emptied field: started by `start`, the speech fed
    // through the microphone, stopped by `stop`.
    void dictate(const std::function<void()>& start, const std::function<void()>& stop) {
        ASSERT_TRUE(target->ask(QStringLiteral("clear"), QStringLiteral("cleared")));
        const qsizetype before = takesStarted();
        start();
        ASSERT_TRUE(QTest::qWaitFor([&] { return takesStarted() == before + 1; }, 5000)) << "no take started";
        {
            MicrophoneFeed feed;
            const auto spoken = std::chrono::milliseconds(speech.size() / 32); // 16-bit samples at 16 kHz
            const auto until = std::chrono::steady_clock::now() + spoken + 500ms;
            feed.feed(speech, [until] { return std::chrono::steady_clock::now() >= until; });
            QTest::qWait(int((spoken + 600ms).count()));
        }
        stop();
        EXPECT_TRUE(landsOnce(10s)) << "trace:\n" << home.read(kTrace).toStdString();
        EXPECT_EQ(takesStarted(), before + 1) << "a held key started another take";
    }

    ProgramHome home{R"({"onboardingDone":true,"openWindowAtLaunch":false})"};
    XTestKeyboard keyboard{XTestKeyboard::Device::Keyboard};
    QByteArray speech;
    std::optional<DictationTarget> target;
};

TEST_F(HeldHotkeysProgramTest, EveryTakeAndPasteLandsOnceHoweverLongItsKeysAreHeld) {
    // Only the program's own engine may answer.
    MlxServer::shared().stop();
    ASSERT_TRUE(waitForEngine(false));
    ASSERT_TRUE(keyboard.isOpen()) << "no keyboard device apart from the XTest one";
    speech = MicrophoneFeed::spokenPcm(home, QStringLiteral("good morning"), QStringLiteral("awb"));
    ASSERT_GT(speech.size(), 16000) << "flite did not speak";
    ASSERT_TRUE(chordsAreFree(keyboard, {"d", "r", "v"}));
    QProcess program;
    ASSERT_TRUE(startProgram(program, home, engine));
    ASSERT_TRUE(waitForEngine(true, 90000)) << "the program's speech server did not answer";
    target.emplace();
    ASSERT_TRUE(target->ready());
    ASSERT_TRUE(target->focusLine());

    for (const std::chrono::milliseconds hold : kHolds) {
        SCOPED_TRACE("the keys held for " + std::to_string(hold.count()) + " ms");
        // The stop press of the dictation key.
        dictate([&] { startWithDictationKey(); }, [&] { keyboard.chord({"Control_L", "Alt_L", "d"}, hold); });
        // The last dictation pasted again.
        ASSERT_TRUE(target->ask(QStringLiteral("clear"), QStringLiteral("cleared")));
        keyboard.chord({"Control_L", "Alt_L", "v"}, hold);
        EXPECT_TRUE(landsOnce(3s)) << "paste-last";
        // A double-tap starts, and the habitual double-tap that stops holds
        // its second press; the first one's release already stopped the take.
        dictate(
            [&] {
                rightSuperTap();
                rightSuperTap();
            },
            [&] {
                rightSuperTap();
                keyboard.chord({"Super_R"}, hold);
            });
        // The holds after a failing one would start from an unknown state.
        if (HasFailure())
            break;
    }

    target.reset();
    EXPECT_TRUE(endProgram(program));
}

} // namespace
