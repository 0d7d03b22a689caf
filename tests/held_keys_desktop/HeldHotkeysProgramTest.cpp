// The real program on the harness's desktop, its keys held down the way a
// user lingers on them: the stop press of the dictation key, the paste-last
// key and the double-tap of the right Super key, each tapped or held from a
// tenth of a second to a second. Every take and every paste of the last
// dictation lands in a window of another process exactly once, and the
// program ends cleanly. The user's keys come from the server's own keyboard,
// a device apart from the one the program posts its keystrokes on.
#include "dictation/FrontmostApp.h"
#include "dictation_e2e/DictationTarget.h"
#include "engine/MlxServer.h"
#include "insertion/AXText.h"
#include "support/EngineDesktopTest.h"
#include "support/EngineWait.h"
#include "support/MicrophoneFeed.h"
#include "support/ProgramRun.h"
#include "support/QtPrinting.h"
#include "support/StalledTranscriptions.h"
#include "support/TargetWindow.h"
#include "support/XTestKeyboard.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <utility>

using namespace std::chrono_literals;

namespace {

// How long the user keeps the keys down: a tap, then longer than the
// program takes to paste, and past the keyboard's repeat delay.
constexpr std::chrono::milliseconds kHolds[] = {0ms, 100ms, 300ms, 600ms, 1000ms};
// Stops held past the time the program takes to paste.
constexpr std::chrono::milliseconds kHeldStops[] = {300ms, 600ms, 1000ms};
// How long the engine is made to take over a take.
constexpr std::chrono::milliseconds kSlowTranscription{200};
// Time for a second paste, or a held key's repeat, to arrive after the first.
constexpr std::chrono::milliseconds kAfterLanding{400};

const QString kTrace = QStringLiteral(".local/share/Quorvane/bubble-trace.log");
const QString kHistory = QStringLiteral(".local/share/Quorvane Native/history.json");

// A GTK 3 window in a process of its own, whose toolkit counts text offsets in
// code points, with a one-line entry ("line") and a text view ("area").
class GtkTarget : public TargetWindow::Process {
public:
    GtkTarget()
        : Process(QStringLiteral("/usr/bin/python3"), {QStringLiteral(QUORVANE_TEST_SOURCE "/support/gtk_target.py")},
                  QProcessEnvironment::systemEnvironment()) {}

    // Focuses `field`, which then holds `text` alone with the caret at its
    // end, and waits until the desktop has this window in front with a field
    // focused.
    bool holdOnly(const QString& field, const QString& text) {
        return ask(QStringLiteral("focus ") + field, QStringLiteral("focused"))
               && ask(QStringLiteral("clear"), QStringLiteral("cleared"))
               && ask(QStringLiteral("type ") + text, QStringLiteral("typed"))
               && QTest::qWaitFor(
                   [this] {
                       const std::optional<FrontmostApp> front = FrontmostApp::current();
                       return front && front->pid == pid() && AXText::focusedElement();
                   },
                   10000);
    }
};

// How a take's text joins what stands before the caret: the blank put
// between them, and whether the sentence goes on (its first letter lowered).
struct Join {
    QString blank;
    bool goesOn;

    QString of(const QString& before, const QString& text) const {
        return before + blank + (goesOn ? text.front().toLower() + text.mid(1) : text);
    }
};
// After a comma the sentence goes on, after a blank one; after a full stop
// and a blank a new one starts.
const Join kAfterComma{QStringLiteral(" "), true};
const Join kAfterCommaAndBlank{QString(), true};
const Join kAfterFullStopAndBlank{QString(), false};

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

    // Waits for the take's text after `before`, the field's text before it,
    // and a moment longer for anything that would follow it; the field then
    // holds `before` and the clipboard's text after it, once. Gives the field's
    // text then, nothing when that is not so.
    std::optional<QString> landsOnce(std::chrono::milliseconds patience, const QString& before = {}) {
        QString typed;
        (void)QTest::qWaitFor(
            [&] {
                typed = target->text().value_or(before);
                return typed != before;
            },
            int(patience.count()));
        if (typed == before) {
            ADD_FAILURE() << "nothing landed";
            return std::nullopt;
        }
        QTest::qWait(int(kAfterLanding.count()));
        typed = target->text().value_or(QString());
        const QString copied = clipboardText();
        if (typed != before + copied) {
            ADD_FAILURE() << "the field holds \"" << typed.toStdString() << "\", the clipboard \""
                          << copied.toStdString() << "\"";
            return std::nullopt;
        }
        return typed;
    }

    // One take into the field, which holds `before` with the caret at its
    // end: started by `start`, the speech fed through the microphone, stopped
    // by `stop`. Gives what the field holds once the take has landed.
    std::optional<QString> dictate(const std::function<void()>& start, const std::function<void()>& stop,
                                   const QString& before = {}) {
        if (!target->ask(QStringLiteral("clear"), QStringLiteral("cleared"))
            || (!before.isEmpty() && !target->ask(QStringLiteral("type ") + before, QStringLiteral("typed")))) {
            ADD_FAILURE() << "the target did not answer";
            return std::nullopt;
        }
        const qsizetype taken = takesStarted();
        start();
        if (!QTest::qWaitFor([&] { return takesStarted() == taken + 1; }, 5000)) {
            ADD_FAILURE() << "no take started";
            return std::nullopt;
        }
        MicrophoneFeed::say(speech, 500ms);
        stop();
        std::optional<QString> landed = landsOnce(10s, before);
        if (!landed)
            ADD_FAILURE() << "trace:\n" << home.read(kTrace).toStdString();
        EXPECT_EQ(takesStarted(), taken + 1) << "a held key started another take";
        return landed;
    }

    // Starts the program in `environment` and waits for its speech server.
    void startProgramAndEngine(QProcess& program, const QProcessEnvironment& environment) {
        // Only the program's own engine may answer.
        MlxServer::shared().stop();
        ASSERT_TRUE(waitForEngine(false));
        ASSERT_TRUE(keyboard.isOpen()) << "no keyboard device apart from the XTest one";
        speech = MicrophoneFeed::spokenPcm(home, QStringLiteral("good morning"), QStringLiteral("awb"));
        ASSERT_GT(speech.size(), 16000) << "flite did not speak";
        ASSERT_TRUE(chordsAreFree(keyboard, {"d", "r", "v"}));
        ASSERT_TRUE(startProgram(program, environment));
        ASSERT_TRUE(waitForEngine(true, 90000)) << "the program's speech server did not answer";
    }

    // Starts the program in `environment` and focuses the target's line.
    void startProgramAndTarget(QProcess& program, const QProcessEnvironment& environment) {
        startProgramAndEngine(program, environment);
        if (HasFatalFailure())
            return;
        target.emplace();
        ASSERT_TRUE(target->ready());
        ASSERT_TRUE(target->focusLine());
    }

    // A take started with the dictation key into the field focused now, the
    // speech fed through the microphone, stopped by `stop`. Gives the text
    // `window` then holds, once what landed has had time to be followed by
    // anything else; nothing when nothing landed. `window`'s field holds
    // `before` until then.
    std::optional<QString> dictateInto(TargetWindow::Process& window, const QString& before,
                                       const std::function<void()>& stop) {
        const qsizetype taken = takesStarted();
        startWithDictationKey();
        if (!QTest::qWaitFor([&] { return takesStarted() == taken + 1; }, 5000)) {
            ADD_FAILURE() << "no take started";
            return std::nullopt;
        }
        MicrophoneFeed::say(speech, 500ms);
        stop();
        QString typed;
        (void)QTest::qWaitFor(
            [&] {
                typed = window.text().value_or(before);
                return typed != before;
            },
            10000);
        if (typed == before) {
            ADD_FAILURE() << "nothing landed; trace:\n" << home.read(kTrace).toStdString();
            return std::nullopt;
        }
        QTest::qWait(int(kAfterLanding.count()));
        return window.text();
    }

    // The text of the newest dictation in the program's history, once it
    // holds `count`: the text before it is fitted to what precedes the caret.
    std::optional<QString> recorded(qsizetype count) const {
        QJsonArray entries;
        (void)QTest::qWaitFor(
            [&] {
                entries = QJsonDocument::fromJson(home.read(kHistory)).array();
                return entries.size() >= count;
            },
            5000);
        if (entries.size() < count)
            return std::nullopt;
        return entries.first().toObject().value(QStringLiteral("text")).toString();
    }

    ProgramHome home{R"({"onboardingDone":true,"openWindowAtLaunch":false})"};
    XTestKeyboard keyboard{XTestKeyboard::Device::Keyboard};
    QByteArray speech;
    std::optional<DictationTarget> target;
};

TEST_F(HeldHotkeysProgramTest, EveryTakeAndPasteLandsOnceHoweverLongItsKeysAreHeld) {
    QProcess program;
    startProgramAndTarget(program, home.environment(engine));
    if (HasFatalFailure())
        return;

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

// A take that follows text already in the field joins it the same way
// whether its stop key was tapped or held: one space after the comma and the
// sentence going on in lower case, a capital after the full stop.
TEST_F(HeldHotkeysProgramTest, AStopHeldDownJoinsTheTextBeforeTheCaretAsATappedStopDoes) {
    // An engine that takes a while, as with a longer take: the text comes
    // while the stop's keys are still down.
    const StalledTranscriptions transcriptions(kSlowTranscription);
    QProcess program;
    startProgramAndTarget(program, transcriptions.applyTo(home.environment(engine)));
    if (HasFatalFailure())
        return;

    struct Before {
        QString text;
        bool continuesSentence;
    };
    const Before befores[] = {{QStringLiteral("Dear Anna, "), true}, {QStringLiteral("Hello world. "), false}};
    const auto stopHeld = [&](std::chrono::milliseconds hold) {
        return [this, hold] { keyboard.chord({"Control_L", "Alt_L", "d"}, hold); };
    };
    for (const Before& before : befores) {
        SCOPED_TRACE("after \"" + before.text.toStdString() + "\"");
        const std::optional<QString> tapped = dictate([&] { startWithDictationKey(); }, stopHeld(0ms), before.text);
        ASSERT_TRUE(tapped);
        const QString joined = tapped->mid(before.text.size());
        ASSERT_FALSE(joined.isEmpty());
        EXPECT_FALSE(joined.front().isSpace()) << "tapped: \"" << tapped->toStdString() << "\"";
        EXPECT_EQ(joined.front().isUpper(), !before.continuesSentence) << "tapped: \"" << tapped->toStdString() << "\"";
        for (const std::chrono::milliseconds hold : kHeldStops) {
            SCOPED_TRACE("the stop held for " + std::to_string(hold.count()) + " ms");
            EXPECT_EQ(dictate([&] { startWithDictationKey(); }, stopHeld(hold), before.text), tapped)
                << "trace:\n"
                << home.read(kTrace).toStdString();
        }
    }

    target.reset();
    EXPECT_TRUE(endProgram(program));
}

// In a GTK field, whose toolkit counts offsets in code points, a take joins
// the text before the caret as in a Qt field, its stop tapped or held; the
// engine answers while the stop's keys are still down. And when the user puts
// the focus in another window while holding the stop's keys, the text lands
// there fitted to that window's text, never to the first one's.
TEST_F(HeldHotkeysProgramTest, ADictationIntoAGtkFieldJoinsItsTextAndAFocusMovedWhileTheKeysAreHeldFitsTheNewField) {
    QProcess program;
    startProgramAndEngine(program, home.environment(engine));
    if (HasFatalFailure())
        return;
    GtkTarget first;
    ASSERT_TRUE(first.ready()) << "GTK 3 for Python did not start";
    qsizetype takes = 0;

    struct Before {
        QString text;
        Join join;
    };
    // Where the text before the caret goes unread, the join is a guess, which
    // for a take that follows one into the same application a moment before
    // goes on with the sentence: right after "Thanks,", wrong after "Dear Anna, ".
    const Before befores[] = {{QStringLiteral("Thanks,"), kAfterComma},
                              {QStringLiteral("Dear Anna, "), kAfterCommaAndBlank}};
    for (const char* field : {"line", "area"}) {
        for (const std::chrono::milliseconds hold : {0ms, 600ms}) {
            for (const Before& before : befores) {
                SCOPED_TRACE(std::string("the ") + field + " after \"" + before.text.toStdString()
                             + "\", the stop held " + std::to_string(hold.count()) + " ms");
                ASSERT_TRUE(first.holdOnly(QLatin1String(field), before.text));
                const std::optional<QString> landed = dictateInto(first, before.text, [&] {
                    keyboard.chord({"Control_L", "Alt_L", "d"}, hold);
                });
                const std::optional<QString> text = recorded(++takes);
                ASSERT_TRUE(landed && text);
                ASSERT_TRUE(text->front().isUpper()) << text->toStdString();
                EXPECT_EQ(*landed, before.join.of(before.text, *text)) << "trace:\n" << home.read(kTrace).toStdString();
            }
        }
    }

    // Window A is in front at the stop; B gets the focus while the keys are held.
    GtkTarget second;
    ASSERT_TRUE(second.ready());
    struct Move {
        QString beforeA;
        QString beforeB;
        Join joinB;
    };
    const Move moves[] = {
        {QStringLiteral("Dear Anna, "), QStringLiteral("Hello world. "), kAfterFullStopAndBlank},
        {QStringLiteral("Hello world. "), QStringLiteral("Dear Anna, "), kAfterCommaAndBlank},
    };
    GtkTarget* a = &first;
    GtkTarget* b = &second;
    for (const Move& move : moves) {
        SCOPED_TRACE("from \"" + move.beforeA.toStdString() + "\" to \"" + move.beforeB.toStdString() + "\"");
        ASSERT_TRUE(b->holdOnly(QStringLiteral("line"), move.beforeB));
        ASSERT_TRUE(a->holdOnly(QStringLiteral("line"), move.beforeA));
        const std::optional<QString> landed = dictateInto(*b, move.beforeB, [&] {
            for (const char* key : {"Control_L", "Alt_L", "d"})
                keyboard.press(key);
            QTest::qWait(100);
            EXPECT_TRUE(b->ask(QStringLiteral("focus line"), QStringLiteral("focused")));
            QTest::qWait(300);
            for (const char* key : {"d", "Alt_L", "Control_L"})
                keyboard.release(key);
        });
        const std::optional<QString> text = recorded(++takes);
        ASSERT_TRUE(landed && text);
        EXPECT_EQ(*landed, move.joinB.of(move.beforeB, *text)) << "trace:\n" << home.read(kTrace).toStdString();
        EXPECT_EQ(a->text(), move.beforeA);
        std::swap(a, b);
    }

    EXPECT_TRUE(endProgram(program));
}

} // namespace
