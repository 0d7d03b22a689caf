// The real program started over an engine that is not whole: what the engine
// set aside, a model file of another size or with a folder in its place, a
// config.json whose digest is wrong for a good file and a runtime set aside
// are repaired from the engine package the program carries, the user is told
// in a notice, no page opens, and the hotkey dictates at once. Without Node,
// which no package brings, the program says once what to install and installs
// nothing. Each run ends with the program's clean exit.
#include "dictation_e2e/DictationTarget.h"
#include "engine/EnginePackage.h"
#include "engine/MlxServer.h"
#include "engine/ModelTable.h"
#include "insertion/AXText.h"
#include "platform/Platform.h"
#include "platform/linux/LinuxPlatform.h"
#include "support/Await.h"
#include "support/EngineWait.h"
#include "support/MicrophoneFeed.h"
#include "support/PortLock.h"
#include "support/ProgramRun.h"
#include "support/ScopedEnvironment.h"
#include "support/XClient.h"
#include "support/XTestKeyboard.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

using namespace std::chrono_literals;

namespace {

const QString kOnboardingTitle = QStringLiteral("Quorvane");
const QString kSentence = QStringLiteral("please schedule a meeting with the marketing team");
const QString kRepaired = QStringLiteral("told: Quorvane repaired its speech engine from the copy it carries: ");

QString packaged(const QString& name) {
    return ModelTable::distributionFolder() + QLatin1Char('/') + QLatin1String(ModelTable::kModelName)
           + QLatin1Char('/') + name;
}

class EngineRepairDesktopTest : public testing::Test {
protected:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("QV_DESKTOP_HARNESS"))
            GTEST_SKIP() << "run through scripts/run-tests.sh, which starts the desktop services";
        m_port.emplace(MlxServer::port);
        m_linux.emplace();
        m_previous = Platform::install(m_linux->services());
        // Only the program's own engine may answer.
        MlxServer::shared().stop();
        ASSERT_TRUE(waitForEngine(false));
        installEngine();
    }

    void TearDown() override {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished(5000);
        }
        if (m_previous)
            Platform::install(*m_previous);
    }

    // The engine as the program installs it: the environment from the
    // build's archive, the model from its distribution folder.
    void installEngine() {
        ScopedEnvironment log("XDG_DATA_HOME", QFile::encodeName(home.file(QStringLiteral("installer"))));
        EnginePackage package(environment(), {ModelTable::projectBase()});
        ASSERT_TRUE(awaitResult(package.install(), 120000)) << "the build's engine archive did not install";
        QDir().mkpath(model());
        for (const ModelFile& file : ModelTable::files())
            ASSERT_TRUE(QFile::copy(packaged(file.name), modelFile(file.name))) << file.name.toStdString();
    }

    QString environment() const { return engine + QStringLiteral("/mlx-venv"); }
    QString model() const { return engine + QStringLiteral("/models/") + QLatin1String(ModelTable::kModelName); }
    QString modelFile(const QString& name) const { return model() + QLatin1Char('/') + name; }

    void launch(const QProcessEnvironment& extra = {}) {
        output.clear();
        QProcessEnvironment environment = home.environment(engine);
        for (const QString& name : extra.keys())
            environment.insert(name, extra.value(name));
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(QStringLiteral(QUORVANE_BINARY));
        ASSERT_TRUE(program.waitForStarted(10000));
    }

    // The program's output so far.
    const QByteArray& said() {
        output += program.readAll();
        return output;
    }

    // Waits until the program has said `line`.
    testing::AssertionResult says(const QString& line, int timeoutMs = 60000) {
        if (QTest::qWaitFor([&] { return said().contains(line.toUtf8()); }, timeoutMs))
            return testing::AssertionSuccess();
        return testing::AssertionFailure() << "the program did not say \"" << line.toStdString() << "\"; it said:\n"
                                           << said().toStdString() << "\nthe engine log:\n"
                                           << home.read(QStringLiteral(".local/share/Quorvane/mlx-server-logs/"
                                                                       "engine.log"))
                                                  .toStdString();
    }

    bool onboardingShows() { return screen.windowTitled(kOnboardingTitle).has_value(); }

    // Dictates the sentence with the hotkey into a window of another
    // application and returns what landed there.
    QString dictate() {
        const QByteArray speech = MicrophoneFeed::spokenPcm(home, kSentence);
        if (speech.size() < 16000 * 2)
            return QStringLiteral("(flite did not speak)");
        DictationTarget target;
        if (!target.ready() || !target.focusLine())
            return QStringLiteral("(the target window did not take the focus)");
        const QString trace = QStringLiteral(".local/share/Quorvane/bubble-trace.log");
        const qsizetype earlier = home.read(trace).count("start  device=");
        const auto started = [&] { return home.read(trace).count("start  device=") > earlier; };
        // The program binds its keys once its launch has run; until then a
        // press goes unheard, so it is repeated until the take has started.
        for (int attempt = 0; attempt < 10 && !started(); ++attempt) {
            keyboard.chord({"Control_L", "Alt_L", "d"}); // the default dictation hotkey
            (void)QTest::qWaitFor(started, 2000);
        }
        if (!started())
            return QStringLiteral("(the hotkey did not start a dictation)");
        MicrophoneFeed::say(speech, 800ms);
        keyboard.chord({"Control_L", "Alt_L", "d"}); // the default dictation hotkey
        QString typed;
        (void)QTest::qWaitFor(
            [&] {
                typed = AXText::textBeforeCaret(500).value_or(QString());
                return typed.contains(QStringLiteral("marketing"));
            },
            30000);
        return typed;
    }

    // Launches the program, which says `told` and repairs the engine whole;
    // the hotkey dictates and no onboarding shows. Ends the program.
    void expectARepairedStartThatDictates(const QString& told) {
        launch();
        EXPECT_TRUE(says(told));
        ASSERT_TRUE(waitForEngine(true, 90000)) << "the program's speech server did not answer";
        expectWhole();
        const QString typed = dictate();
        EXPECT_TRUE(typed.contains(QStringLiteral("meeting with the marketing team"))) << typed.toStdString();
        EXPECT_FALSE(onboardingShows());
        EXPECT_TRUE(endProgram(program)) << said().toStdString();
    }

    // What a repaired start leaves: every model file the package's, nothing
    // set aside, and the runtime's list of files in place.
    void expectWhole() {
        for (const ModelFile& file : ModelTable::files()) {
            QFile repaired(modelFile(file.name));
            QFile original(packaged(file.name));
            ASSERT_TRUE(repaired.open(QIODevice::ReadOnly) && original.open(QIODevice::ReadOnly))
                << file.name.toStdString();
            EXPECT_TRUE(repaired.readAll() == original.readAll()) << file.name.toStdString();
        }
        EXPECT_EQ(QDir(model()).entryList({QStringLiteral("*.damaged")}, QDir::AllEntries | QDir::Hidden),
                  QStringList());
        EXPECT_TRUE(QFileInfo(environment() + QStringLiteral("/runtime/FILES")).isFile());
    }

    ProgramHome home{R"({"onboardingDone":true,"openWindowAtLaunch":false,"endWithPeriod":true})"};
    const QString engine = home.mkdir(QStringLiteral("engine"));
    QProcess program;
    QByteArray output;
    XClient screen;
    XTestKeyboard keyboard;

private:
    std::optional<PortLock> m_port;
    std::optional<LinuxPlatform> m_linux;
    std::optional<Platform> m_previous;
};

TEST_F(EngineRepairDesktopTest, FilesSetAsideReplacedByAFolderOrResizedAreRepairedAtStartAndTheHotkeyDictates) {
    // As the engine left them: the encoder set aside as damaged, a folder
    // where the decoder was, and a vocabulary cut short.
    ASSERT_TRUE(QFile::rename(modelFile(QStringLiteral("encoder_model.onnx")),
                              modelFile(QStringLiteral("encoder_model.onnx.damaged"))));
    ASSERT_TRUE(QFile::remove(modelFile(QStringLiteral("decoder_model_merged.onnx"))));
    ASSERT_TRUE(QDir().mkpath(modelFile(QStringLiteral("decoder_model_merged.onnx/inside"))));
    QFile vocabulary(modelFile(QStringLiteral("vocabulary.txt")));
    ASSERT_TRUE(vocabulary.resize(1000));
    ASSERT_TRUE(chordsAreFree(keyboard, {"d", "r", "v"}));

    expectARepairedStartThatDictates(kRepaired
                                     + QStringLiteral("encoder_model.onnx was damaged; a folder stood in place of "
                                                      "decoder_model_merged.onnx; vocabulary.txt had the wrong size."));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !keyboard.controlAltHeld("d"); }, 5000));
}

TEST_F(EngineRepairDesktopTest, AConfigWhoseDigestIsWrongForAGoodEncoderIsRepairedAtTheSameStartAndOnlyOnce) {
    // The encoder's digest in config.json is wrong, the file itself good: the
    // engine sets the encoder aside as it loads.
    QFile config(modelFile(QStringLiteral("config.json")));
    ASSERT_TRUE(config.open(QIODevice::ReadOnly));
    QByteArray text = config.readAll();
    config.close();
    const QByteArray digest =
        QCryptographicHash::hash(fileBytes(packaged(QStringLiteral("encoder_model.onnx"))), QCryptographicHash::Sha256)
            .toHex();
    ASSERT_TRUE(text.contains(digest));
    text.replace(digest, QByteArray(digest.size(), '0'));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly | QIODevice::Truncate) && config.write(text) == text.size());
    config.close();
    ASSERT_TRUE(chordsAreFree(keyboard, {"d", "r", "v"}));

    expectARepairedStartThatDictates(kRepaired + QStringLiteral("encoder_model.onnx was damaged."));
    ASSERT_TRUE(waitForEngine(false, 15000));

    // The next start finds nothing to repair: the good encoder stays.
    launch();
    ASSERT_TRUE(waitForEngine(true, 90000)) << "the program's speech server did not answer";
    QTest::qWait(3000);
    EXPECT_FALSE(said().contains("told: Quorvane repaired")) << said().toStdString();
    expectWhole();
    EXPECT_FALSE(onboardingShows());
    EXPECT_TRUE(endProgram(program)) << said().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !keyboard.controlAltHeld("d"); }, 5000));
}

TEST_F(EngineRepairDesktopTest, ARuntimeTheEngineSetAsideIsInstalledAgainFromThePackageAndTheHotkeyDictates) {
    ASSERT_TRUE(QFile::rename(environment() + QStringLiteral("/runtime/FILES"),
                              environment() + QStringLiteral("/runtime/FILES.broken")));
    ASSERT_TRUE(chordsAreFree(keyboard, {"d", "r", "v"}));

    expectARepairedStartThatDictates(
        kRepaired + QStringLiteral("its runtime had been set aside (mlx-venv/runtime/FILES.broken)."));
    EXPECT_FALSE(QFileInfo::exists(environment() + QStringLiteral("/runtime/FILES.broken")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !keyboard.controlAltHeld("d"); }, 5000));
}

TEST_F(EngineRepairDesktopTest, WithoutNodeTheProgramSaysOnceWhatToInstallAndInstallsNothing) {
    const QString node = home.file(QStringLiteral("no-node/node"));
    const QFileInfo before(environment() + QStringLiteral("/pyvenv.cfg"));
    QProcessEnvironment extra;
    extra.insert(QStringLiteral("QV_NODE"), node);

    launch(extra);
    const QString told = QStringLiteral("told: Dictation needs Node.js, which is not installed (%1 was not found). "
                                        "Install it with \u201csudo apt install nodejs\u201d, then quit and open "
                                        "Quorvane again.")
                             .arg(node);
    EXPECT_TRUE(says(told));
    ASSERT_TRUE(waitForEngine(true, 90000)) << "the program's speech server did not answer";
    // The launch's test transcription has met the engine without Node.
    const QString engineLog = QStringLiteral(".local/share/Quorvane/mlx-server-logs/engine.log");
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return home.read(engineLog).contains("the recogniser cannot transcribe: "); }, 30000))
        << home.read(engineLog).toStdString();
    EXPECT_TRUE(home.read(engineLog).contains("Node is not installed (" + node.toUtf8() + " was not found)"));
    QTest::qWait(2000);
    EXPECT_EQ(said().count(told.toUtf8()), 1) << said().toStdString();
    EXPECT_FALSE(onboardingShows());
    // Nothing was installed again, and the engine still counts as installed.
    EXPECT_FALSE(home.read(QStringLiteral(".local/share/Quorvane/setup.log")).contains("engine installed"));
    EXPECT_EQ(QFileInfo(environment() + QStringLiteral("/pyvenv.cfg")).lastModified(), before.lastModified());
    EXPECT_TRUE(QFileInfo(environment() + QStringLiteral("/runtime/FILES")).isFile());
    EXPECT_TRUE(endProgram(program)) << said().toStdString();
}

} // namespace
