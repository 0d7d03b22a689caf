// The application's side of the helper program: finding it, keeping one warm,
// and one clean-up under a deadline, against real child processes.
#include "cleanup/CleanupEngine.h"
#include "engine/LlmServer.h"
#include "support/Defaults.h"
#include "support/TempFolder.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

#include <signal.h>

namespace {

// Signal 0 sends nothing and only checks that the process exists and may be signalled; a pid of
// zero or below would address a process group, so such ids count as absent.
bool processExists(qint64 pid) { return pid > 0 && ::kill(pid_t(pid), 0) == 0; }

// Runs the Qt event loop until the future finishes. On timeout it returns a non-empty placeholder
// instead of nothing, so a hung request fails expectations of no answer as well as expectations of
// a text.
std::optional<QString> await(QFuture<std::optional<QString>> future, int timeoutMs = 10000) {
    if (!QTest::qWaitFor([&] { return future.isFinished(); }, timeoutMs))
        return QStringLiteral("<still waiting>");
    return future.result();
}

// Each test gets its own resources folder, so the helper is found only where the test installs it.
// Environment variables choose how the fake helper's scripted model behaves, and TearDown undoes
// every setting a test may have changed.
class HelperClientTest : public testing::Test {
protected:
    void SetUp() override {
        qputenv("QUORVANE_RESOURCES", resources.path().toUtf8());
        qputenv("QV_FAKE_MODEL", "answer");
        Defaults::shared().set(QStringLiteral("useAppleIntelligence"), true);
        // The deadline is generous so that only the tests that lower it see a helper killed.
        engine.setHelperDeadline(std::chrono::milliseconds(15000));
    }
    void TearDown() override {
        // The warm helper is discarded first, so no child process outlives the resources folder it
        // was started from.
        engine.discardWarm();
        Defaults::shared().remove(QStringLiteral("useAppleIntelligence"));
        Defaults::shared().remove(QStringLiteral("numberStyle"));
        qunsetenv("QUORVANE_RESOURCES");
        qunsetenv("QV_FAKE_MODEL");
        engine.setHelperDeadline(std::chrono::milliseconds(15000));
    }

    // Puts the helper built with a scripted model where the application looks for it.
    QString installFakeHelper() {
        QDir().mkpath(resources.file("bin"));
        const QString target = resources.file("bin/quorvane-helper");
        // QFile::link fails when the target already exists, so any earlier link is removed before
        // a repeated install.
        QFile::remove(target);
        EXPECT_TRUE(QFile::link(QStringLiteral(QUORVANE_FAKE_HELPER), target));
        return target;
    }

    // The script gets a shell line and the owner's execute bit; without that bit, starting it
    // would fail and look like a helper failure.
    QString script(const QString& name, const QByteArray& body) {
        const QString path = scripts.write(name, "#!/bin/sh\n" + body);
        QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner);
        return path;
    }

    TempFolder resources;
    TempFolder scripts;
    CleanupEngine engine{Defaults::shared(), LlmServer::shared()};
};

TEST_F(HelperClientTest, HelperIsFoundOnlyWhereItIsInstalled) {
    // The resources folder starts empty, so there is nothing to find yet.
    EXPECT_EQ(CleanupEngine::helperURL(), std::nullopt);
    const QString installed = installFakeHelper();
    EXPECT_EQ(CleanupEngine::helperURL(), std::optional<QString>(installed));
}

TEST_F(HelperClientTest, PrewarmNeedsTheSettingAndTheProgram) {
    engine.prewarm();
    EXPECT_EQ(engine.warmHelperProcessId(), 0) << "no program installed";

    installFakeHelper();
    Defaults::shared().set(QStringLiteral("useAppleIntelligence"), false);
    engine.prewarm();
    EXPECT_EQ(engine.warmHelperProcessId(), 0);

    Defaults::shared().set(QStringLiteral("useAppleIntelligence"), true);
    engine.prewarm();
    const qint64 warm = engine.warmHelperProcessId();
    EXPECT_TRUE(processExists(warm));
    Defaults::shared().set(QStringLiteral("useAppleIntelligence"), false);
    engine.prewarm();
    // Prewarm with the setting off neither starts a helper nor stops one that is already running.
    EXPECT_EQ(engine.warmHelperProcessId(), warm) << "switched off, an existing warm helper is left alone";
}

TEST_F(HelperClientTest, ASecondPrewarmReplacesTheFirst) {
    installFakeHelper();
    engine.prewarm();
    const qint64 first = engine.warmHelperProcessId();
    engine.prewarm();
    const qint64 second = engine.warmHelperProcessId();
    EXPECT_NE(first, 0);
    EXPECT_NE(second, 0);
    EXPECT_NE(first, second);
    // The replaced helper is stopped, but its exit is awaited because it ends after prewarm
    // returns.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !processExists(first); }, 5000));
    EXPECT_TRUE(processExists(second));

    engine.discardWarm();
    EXPECT_EQ(engine.warmHelperProcessId(), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !processExists(second); }, 5000));
}

TEST_F(HelperClientTest, TheWarmHelperAnswersOnceAndIsUsedUp) {
    const QString helper = installFakeHelper();
    engine.prewarm();
    const qint64 warm = engine.warmHelperProcessId();
    ASSERT_NE(warm, 0);
    // The fake model puts a label before its answer; the helper removes it.
    EXPECT_EQ(await(engine.runHelperProcess(helper, QStringLiteral("hello there"))),
              std::optional<QString>("HELLO THERE"));
    // Answering consumes the warm helper, so the next request has to start its own.
    EXPECT_EQ(engine.warmHelperProcessId(), 0);

    // Without a warm one, a helper is started for the request.
    EXPECT_EQ(await(engine.runHelperProcess(helper, QStringLiteral("again"))), std::optional<QString>("AGAIN"));
}

TEST_F(HelperClientTest, AWarmHelperThatDiedIsReplacedByAFreshOne) {
    const QString helper = installFakeHelper();
    qputenv("QV_FAKE_MODEL", "exit");
    engine.prewarm();
    const qint64 warm = engine.warmHelperProcessId();
    // The id returns to 0 without any call from the test: the engine notices on its own when its
    // warm helper dies.
    EXPECT_TRUE(QTest::qWaitFor([&] { return engine.warmHelperProcessId() == 0; }, 5000));
    EXPECT_FALSE(processExists(warm));
    qputenv("QV_FAKE_MODEL", "answer");
    EXPECT_EQ(await(engine.runHelperProcess(helper, QStringLiteral("fresh"))), std::optional<QString>("FRESH"));
}

TEST_F(HelperClientTest, AHelperPastTheDeadlineIsKilledAtTheDeadline) {
    const QString helper = installFakeHelper();
    qputenv("QV_FAKE_MODEL", "slow");
    engine.setHelperDeadline(std::chrono::milliseconds(400));
    engine.prewarm();
    const qint64 pid = engine.warmHelperProcessId();
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(await(engine.runHelperProcess(helper, QStringLiteral("take your time"))), std::nullopt);
    // With a 400 ms deadline against a 3 s answer, finishing under 2.5 s shows the helper was cut
    // off at the deadline, not awaited.
    EXPECT_LT(clock.elapsed(), 2500) << "the fake takes 3 s to answer";
    EXPECT_TRUE(QTest::qWaitFor([&] { return !processExists(pid); }, 2000));
}

TEST_F(HelperClientTest, AHelperThatNeverReadsItsInputCannotHangTheCaller) {
    const QString helper = installFakeHelper();
    qputenv("QV_FAKE_MODEL", "stall");
    engine.setHelperDeadline(std::chrono::milliseconds(400));
    engine.prewarm();
    const qint64 pid = engine.warmHelperProcessId();
    // Far more than a pipe holds: a blocking write would never return.
    const QString text = QString(2 * 1024 * 1024, QLatin1Char('a'));
    QElapsedTimer clock;
    clock.start();
    const auto future = engine.runHelperProcess(helper, text);
    // The future comes back before the input is written, so the write cannot block the caller.
    EXPECT_LT(clock.elapsed(), 300) << "starting the request does not wait for the helper";
    EXPECT_EQ(await(future), std::nullopt);
    EXPECT_LT(clock.elapsed(), 2500);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !processExists(pid); }, 2000));
}

TEST_F(HelperClientTest, OutputIsUsedOnlyFromACleanExitWithText) {
    // From top to bottom the cases are: output that is only whitespace, text followed by a
    // non-zero exit, text ending in an incomplete multibyte sequence, and a clean answer that only
    // needs trimming.
    const QList<QPair<QByteArray, std::optional<QString>>> cases = {
        {"cat >/dev/null; printf '  \\n\\t '\n", std::nullopt},
        {"cat >/dev/null; printf 'partial'; exit 1\n", std::nullopt},
        {"cat >/dev/null; printf 'caf\\303'\n", std::nullopt},
        {"cat >/dev/null; printf '  Fine, thanks. \\n'\n", QStringLiteral("Fine, thanks.")},
    };
    int index = 0;
    for (const auto& [body, expected] : cases) {
        // Each case gets a script of its own name, so no case runs an earlier case's body.
        const QString helper = script(QStringLiteral("helper%1").arg(index++), body);
        EXPECT_EQ(await(engine.runHelperProcess(helper, QStringLiteral("some words here"))), expected)
            << body.toStdString();
    }
    // A helper path that does not exist gives no answer rather than a hang.
    EXPECT_EQ(await(engine.runHelperProcess(scripts.file("missing"), QStringLiteral("x"))), std::nullopt);
}

TEST_F(HelperClientTest, ACleanUpRemovesMarkersAndLabelsFromTheAnswer) {
    // The script's answer has a label in front and a marker followed by more text after it.
    const QString helper =
        script(QStringLiteral("marked"), "cat >/dev/null; printf 'Cleaned transcript: Fine, thanks.<|im_end|>more'\n");
    // Only the text between the label and the marker is kept.
    EXPECT_EQ(await(engine.runHelperClean(helper, QStringLiteral("fine thanks"))),
              std::optional<QString>("Fine, thanks."));
    EXPECT_EQ(await(engine.runHelperClean(scripts.file("missing"), QStringLiteral("x"))), std::nullopt);
}

TEST_F(HelperClientTest, OutputLargerThanAPipeIsReadWhileTheHelperRuns) {
    // 200 KB cannot sit in a pipe until the helper exits; it has to be drained.
    const QString helper = script(QStringLiteral("big"), "cat >/dev/null; head -c 200000 /dev/zero | tr '\\0' a\n");
    const auto result = await(engine.runHelperProcess(helper, QStringLiteral("long answer please")));
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->size(), 200000);
}

// The echo model returns its input, so any difference comes from the closing pass. Words keeps
// every number as said. Smart writes only "twenty five percent" as 25%. Digits also turns "one
// thousand two hundred and five dollars" into $1,205. "five six hundred" stays as words in every
// style.
TEST_F(HelperClientTest, NumberWordsInTheHelpersAnswerAreWrittenAsOneNumberOrAsSaid) {
    installFakeHelper();
    qputenv("QV_FAKE_MODEL", "echo");
    const QString said = QStringLiteral("maybe five six hundred people will pay one thousand two hundred and five "
                                        "dollars with twenty five percent off");
    const QList<QPair<NumberStyle, std::string>> styles = {
        {NumberStyle::Words, "Maybe five six hundred people will pay one thousand two hundred and five dollars with "
                             "twenty five percent off"},
        {NumberStyle::Smart,
         "Maybe five six hundred people will pay one thousand two hundred and five dollars with 25% off"},
        {NumberStyle::Digits, "Maybe five six hundred people will pay $1,205 with 25% off"},
    };
    for (const auto& [style, written] : styles) {
        // The helper is asked for the style the user chose; its answer goes
        // through the same closing pass as every other way's.
        Defaults::shared().set(QStringLiteral("numberStyle"), toString(style));
        const auto future = engine.clean(said, false, {}, style, true);
        ASSERT_TRUE(QTest::qWaitFor([&] { return future.isFinished(); }, 20000));
        // The way must be AppleIntelligence, which shows the helper was used, following the
        // setting turned on in SetUp.
        EXPECT_EQ(future.result().way, CleanupWay::AppleIntelligence) << toString(style).toStdString();
        EXPECT_EQ(future.result().text.toStdString(), written) << toString(style).toStdString();
    }
}

TEST_F(HelperClientTest, TheTextReachesTheHelperWhole) {
    const QString helper = script(QStringLiteral("echo"), "cat\n");
    // The text mixes multibyte characters with 100000 'x's. The cat script echoes it back, and the
    // expected value is the text trimmed, because the answer loses its trailing space.
    const QString text = QStringLiteral("Grüße aus Köln — 東京 ") + QString(100000, QLatin1Char('x'));
    EXPECT_EQ(await(engine.runHelperProcess(helper, text)), std::optional<QString>(text.trimmed()));
}

} // namespace
