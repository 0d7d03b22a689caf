// The program's keystrokes against the user's keys on the harness's X server:
// a hotkey of the program's, pressed on the server's own keyboard device and
// held, and a window of another process with the focus. What the hotkey's
// handler sends (a paste, a copy, Backspaces and Return) reaches the window
// once, after the keys come up, however long they are held; keys held for
// longer than a keystroke waits leave it unsent.
#include "dictation_e2e/DictationTarget.h"
#include "platform/linux/LinuxPlatform.h"
#include "platform/linux/PostedKeystrokes.h"
#include "platform/linux/X11Hotkeys.h"
#include "platform/linux/XTestKeySynth.h"
#include "support/XTestKeyboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>

using namespace std::chrono_literals;
using Delivery = KeySynth::Delivery;

namespace {

// Stored key codes and masks of the hotkeys grabbed here.
constexpr quint32 kV = 9;
constexpr quint32 kR = 15;
constexpr quint32 kControlOption = 0x1000 | 0x800;
constexpr quint32 kPasteId = 1;
constexpr quint32 kCopyId = 2;

// A tap, then longer than the handler takes, and past the keyboard's repeat delay.
constexpr std::chrono::milliseconds kHolds[] = {0ms, 100ms, 300ms, 600ms, 1000ms};
// Time for a second keystroke, or a held key's repeat, to arrive after the first.
constexpr std::chrono::milliseconds kAfterLanding{400};

class KeystrokesWhileKeysHeldTest : public testing::Test {
protected:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("QV_DESKTOP_HARNESS"))
            GTEST_SKIP() << "run through scripts/run-tests.sh, which starts the desktop services";
        ASSERT_TRUE(user.isOpen()) << "no keyboard device apart from the XTest one";
        m_linux.emplace();
        m_previous = Platform::install(m_linux->services());
        target.emplace();
        ASSERT_TRUE(target->ready());
        ASSERT_TRUE(target->focusLine());
        hotkeys.setPressedHandler([this](quint32 id) {
            ++presses;
            if (pressed)
                pressed(id);
        });
    }
    void TearDown() override {
        hotkeys.release(kPasteId);
        hotkeys.release(kCopyId);
        target.reset();
        if (m_previous)
            Platform::install(*m_previous);
    }

    QString fieldText() { return target->text().value_or(QStringLiteral("(no answer)")); }

    // Waits until the field holds `expected`, and a moment longer for anything after it.
    testing::AssertionResult holdsOnce(const QString& expected, std::chrono::milliseconds patience = 3s) {
        (void)QTest::qWaitFor([&] { return fieldText() == expected; }, int(patience.count()));
        QTest::qWait(int(kAfterLanding.count()));
        const QString typed = fieldText();
        if (typed != expected)
            return testing::AssertionFailure() << "the field holds \"" << typed.toStdString() << "\"";
        return testing::AssertionSuccess();
    }

    // What the keystroke's future came to, once it has.
    static std::optional<Delivery> deliveryOf(QFuture<Delivery> sent) {
        (void)QTest::qWaitFor([&] { return sent.isFinished(); }, 10000);
        return sent.isFinished() ? std::optional<Delivery>(sent.result()) : std::nullopt;
    }

    XTestKeyboard user{XTestKeyboard::Device::Keyboard};
    PostedKeystrokes posted;
    X11Hotkeys hotkeys{&posted};
    XTestKeySynth keys{&posted};
    std::optional<DictationTarget> target;
    int presses = 0;
    std::function<void(quint32)> pressed;

private:
    std::optional<LinuxPlatform> m_linux;
    std::optional<Platform> m_previous;
};

TEST_F(KeystrokesWhileKeysHeldTest, AHotkeysPasteLandsOnceHoweverLongItsKeysAreHeld) {
    ASSERT_TRUE(hotkeys.grab(kPasteId, kV, kControlOption));
    const QString text = QStringLiteral("Grüße from the clipboard");
    QGuiApplication::clipboard()->setText(text);
    std::optional<QFuture<Delivery>> sent;
    pressed = [&](quint32) { sent = keys.paste(KeySynth::PasteChord::ControlV); };

    for (const std::chrono::milliseconds hold : kHolds) {
        SCOPED_TRACE("the keys held for " + std::to_string(hold.count()) + " ms");
        ASSERT_TRUE(target->ask(QStringLiteral("clear"), QStringLiteral("cleared")));
        presses = 0;
        sent.reset();
        user.chord({"Control_L", "Alt_L", "v"}, hold);
        ASSERT_TRUE(QTest::qWaitFor([&] { return sent.has_value(); }, 3000)) << "the hotkey was not heard";
        EXPECT_EQ(deliveryOf(*sent), Delivery::Sent);
        EXPECT_TRUE(holdsOnce(text));
        EXPECT_EQ(presses, 1) << "the held key's repeats count as presses";
    }
}

TEST_F(KeystrokesWhileKeysHeldTest, ACopyBackspacesAndReturnAskedForWhileTheKeysAreHeldGoOutOnceAfter) {
    ASSERT_TRUE(hotkeys.grab(kCopyId, kR, kControlOption));
    QGuiApplication::clipboard()->setText(QStringLiteral("the user's clipboard"));
    ASSERT_TRUE(target->ask(QStringLiteral("type words to read"), QStringLiteral("typed")));
    ASSERT_TRUE(target->ask(QStringLiteral("selectall"), QStringLiteral("selected")));
    std::optional<QFuture<Delivery>> copied;
    pressed = [&](quint32) { copied = keys.copy(); };
    user.chord({"Control_L", "Alt_L", "r"}, 600ms);
    ASSERT_TRUE(copied.has_value()) << "the hotkey was not heard";
    EXPECT_EQ(deliveryOf(*copied), Delivery::Sent);
    EXPECT_TRUE(
        QTest::qWaitFor([] { return QGuiApplication::clipboard()->text() == QStringLiteral("words to read"); }, 3000))
        << QGuiApplication::clipboard()->text().toStdString();

    // In the text area: two Backspaces and a Return, in the order asked.
    ASSERT_TRUE(target->ask(QStringLiteral("focus area"), QStringLiteral("focused")));
    ASSERT_TRUE(target->ask(QStringLiteral("type abc"), QStringLiteral("typed")));
    std::optional<QFuture<Delivery>> returned;
    pressed = [&](quint32) {
        keys.pressBackspace(2);
        returned = keys.pressReturn();
    };
    user.chord({"Control_L", "Alt_L", "r"}, 1000ms);
    ASSERT_TRUE(returned.has_value()) << "the hotkey was not heard";
    EXPECT_EQ(deliveryOf(*returned), Delivery::Sent);
    EXPECT_TRUE(holdsOnce(QStringLiteral("a\n")));
    EXPECT_EQ(presses, 2);
}

TEST_F(KeystrokesWhileKeysHeldTest, ModifiersHeldOnTheUsersKeyboardNeitherJoinNorOutlastThePaste) {
    const QString text = QStringLiteral("pasted");
    QGuiApplication::clipboard()->setText(text);
    // Control and Alt still down from a hotkey whose key is up.
    user.press("Control_L");
    user.press("Alt_L");
    QFuture<Delivery> first = keys.paste(KeySynth::PasteChord::ControlV);
    QTest::qWait(300);
    user.release("Alt_L");
    user.release("Control_L");
    EXPECT_EQ(deliveryOf(first), Delivery::Sent);
    ASSERT_TRUE(holdsOnce(text));

    // The next paste's Control is a press of its own, not a leftover.
    EXPECT_EQ(deliveryOf(keys.paste(KeySynth::PasteChord::ControlV)), Delivery::Sent);
    EXPECT_TRUE(holdsOnce(text + text));
}

TEST_F(KeystrokesWhileKeysHeldTest, AKeyHeldPastTheWaitLeavesTheKeystrokeUnsent) {
    XTestKeySynth impatient(&posted, 300ms);
    QGuiApplication::clipboard()->setText(QStringLiteral("pasted"));
    // F5, which the field ignores, stays down.
    user.press("F5");
    QFuture<Delivery> given = impatient.paste(KeySynth::PasteChord::ControlV);
    EXPECT_EQ(deliveryOf(given), Delivery::KeysHeld);
    user.release("F5");
    EXPECT_TRUE(holdsOnce(QString()));

    // With the key up the next one goes at once.
    QFuture<Delivery> sent = impatient.paste(KeySynth::PasteChord::ControlV);
    EXPECT_TRUE(sent.isFinished());
    EXPECT_EQ(deliveryOf(sent), Delivery::Sent);
    EXPECT_TRUE(holdsOnce(QStringLiteral("pasted")));
}

} // namespace
