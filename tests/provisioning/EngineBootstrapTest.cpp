/*
 * Drives EngineBootstrap's run(), repair() and checkEngine() with every outside effect supplied by
 * the fixture: a loopback HTTP server for the engine archive and model files, a process runner in
 * place of the set-up script, and server services that log calls and answer from flags. setup()
 * builds the bootstrap's Setup and services() its EngineServices, both reading fixture fields at
 * call time, so a test sets archive, uv, scriptBuilds, serverStarts, cleanupUp or modelStatus
 * first. drive() makes a fresh bootstrap, records every stage and detail, waits for the call and
 * keeps the failure message. Tests then check the stage order, the logged calls, files on disk and
 * the exact failure text.
 */
#include "engine/EngineBootstrap.h"
#include "engine/EnginePackage.h"
#include "engine/ModelTable.h"
#include "provisioning/FixtureArchive.h"
#include "support/Await.h"
#include "support/LoopbackHttpServer.h"
#include "support/ScopedEnvironment.h"
#include "support/TempFolder.h"
#include "support/WorkerPool.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPromise>
#include <QSemaphore>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>

namespace {

using Response = LoopbackHttpServer::Response;
using Stage = EngineBootstrap::Stage;

// Two model files with exact byte sizes; the server answers each with that many 'm' bytes, and
// modelsComplete is held to these sizes.
const ModelFiles kFiles = {{QStringLiteral("config.json"), 12}, {QStringLiteral("en-us/mdef"), 400}};

// Writes an environment whose interpreter answers the import check with
// `status` and counts its runs in "checks" beside the environment.
void writeEnvironment(const QString& venv, int status) {
    QDir().mkpath(venv + QStringLiteral("/bin"));
    QFile config(venv + QStringLiteral("/pyvenv.cfg"));
    config.open(QIODevice::WriteOnly);
    config.write("home = /usr/bin\n");
    QFile python(venv + QStringLiteral("/bin/python"));
    python.open(QIODevice::WriteOnly);
    // The written interpreter ignores its arguments, appends one "run" line to "checks" in the
    // environment's parent folder and exits with status, so a test picks the import check's
    // outcome and counts how many checks ran.
    python.write(QStringLiteral("#!/bin/sh\necho run >> '%1/../checks'\nexit %2\n").arg(venv).arg(status).toUtf8());
    python.close();
    // Owner-only read, write and execute; without the execute bit the script could not be run as a
    // program.
    python.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

class EngineBootstrapTest : public testing::Test {
protected:
    // Runs before each test body: the data home is pointed at a temporary folder, and the server
    // must be listening so that setup()'s bases has a URL to give.
    EngineBootstrapTest() {
        env.set("XDG_DATA_HOME", home.path().toUtf8());
        EXPECT_TRUE(server.listen());
        // Every request lands here: the archive path answers only while archive is non-empty, each
        // model file is matched by model name and file name, and anything else is a 404, so an
        // empty archive makes the archive download fail.
        server.setFallback([this](const LoopbackHttpServer::Request& request) {
            const QString path = QString::fromUtf8(request.path);
            if (path == QStringLiteral("/mlx-venv.tar.gz") && !archive.isEmpty())
                return Response::bytes(archive, "application/gzip");
            for (const ModelFile& file : kFiles) {
                if (path == QStringLiteral("/%1/%2").arg(QLatin1String(ModelTable::kModelName), file.name))
                    return Response::bytes(QByteArray(file.size, 'm'), "application/octet-stream");
            }
            return Response::bytes("no", "text/plain", 404);
        });
    }

    // Each callback captures this and reads the fixture when called, so changing uv or
    // scriptBuilds after setup() still reaches the bootstrap.
    EngineBootstrap::Setup setup() {
        EngineBootstrap::Setup s;
        s.engineRoot = [this] { return root.path(); };
        s.bases = [this] { return QList<QUrl>{server.url()}; };
        s.files = kFiles;
        s.locateUv = [this] { return uv; };
        // The staged script's path comes back as arguments.at(0) in runProcess; tests expect that
        // file gone once the bootstrap is done with it.
        s.stageScript = [this]() -> std::optional<QString> {
            return scripts.write(QStringLiteral("qv-setup.sh"), "#!/bin/sh\n");
        };
        // Records the arguments, expects /bin/sh as the program and, only when scriptBuilds holds,
        // writes a working environment at arguments.at(1), the folder to build. It sends one
        // detail line and answers scriptBuilds at once, so false means the script built nothing.
        s.runProcess = [this](const QString& program, const QStringList& arguments,
                              std::function<void(QString)> onDetail) {
            scriptRuns.append(arguments);
            EXPECT_EQ(program, QStringLiteral("/bin/sh"));
            if (scriptBuilds)
                writeEnvironment(arguments.at(1), 0);
            onDetail(QStringLiteral("Quorvaneing\u2026 making room"));
            return QtFuture::makeReadyFuture(scriptBuilds);
        };
        // One millisecond keeps any pause before a restart from slowing the tests.
        s.restartPause = std::chrono::milliseconds(1);
        return s;
    }

    // Calls whose order matters are logged to events; answers come from the flags: ensureReady
    // from serverStarts, cleanupServerUp from cleanupUp, checkModel from modelStatus.
    EngineServices services() {
        EngineServices s;
        s.ensureReady = [this] {
            events.append(QStringLiteral("ensureReady"));
            return QtFuture::makeReadyFuture(serverStarts);
        };
        s.warmUp = [this] {
            events.append(QStringLiteral("warmUp"));
            return QtFuture::makeReadyFuture();
        };
        // Logs whether the environment still existed when the server was stopped, which lets tests
        // prove the stop came before the old environment was moved.
        s.stopServer = [this] {
            events.append(QFileInfo::exists(root.file(QStringLiteral("mlx-venv"))) ? QStringLiteral("stop with venv")
                                                                                   : QStringLiteral("stop"));
            return QtFuture::makeReadyFuture();
        };
        s.cleanupServerUp = [this] { return QtFuture::makeReadyFuture(cleanupUp); };
        s.startCleanupServer = [this] {
            events.append(QStringLiteral("startCleanup"));
            return QtFuture::makeReadyFuture();
        };
        s.checkModel = [this] { return QtFuture::makeReadyFuture(modelStatus); };
        return s;
    }

    // A new bootstrap per call, so nothing kept inside a bootstrap carries over between drives;
    // stages keeps repeats. The wait is only an EXPECT, so the failure message is read even after
    // a timeout.
    QList<Stage> drive(const std::function<QFuture<void>(EngineBootstrap&)>& call) {
        EngineBootstrap bootstrap(setup(), services());
        QList<Stage> stages;
        QObject::connect(&bootstrap, &EngineBootstrap::stageChanged, [&stages](Stage stage) { stages.append(stage); });
        QObject::connect(&bootstrap, &EngineBootstrap::detailChanged, [this](const QString& d) { details.append(d); });
        EXPECT_TRUE(awaitFuture(call(bootstrap), 30000));
        failure = bootstrap.failureMessage();
        return stages;
    }

    TempFolder home;
    TempFolder root;
    TempFolder scripts;
    ScopedEnvironment env;
    LoopbackHttpServer server;
    // Left empty, the server answers the archive with 404, which sends the bootstrap to the set-up
    // script.
    QByteArray archive;
    // A found tool by default; reset() makes locateUv report none.
    std::optional<QString> uv = QStringLiteral("/usr/bin/python3");
    bool scriptBuilds = true;
    bool serverStarts = true;
    bool cleanupUp = true;
    int modelStatus = 200;
    QList<QStringList> scriptRuns;
    QStringList events;
    QStringList details;
    QString failure;
};

// With the archive served and the cleanup server down, the run stays on the archive road: no
// script runs, Models and Warming each appear twice, and the cleanup server is started after the
// warm-up.
TEST_F(EngineBootstrapTest, RunFromAnEmptyRootPassesEveryStage) {
    archive = fixtureArchive(QStringLiteral("good"));
    cleanupUp = false;
    const QList<Stage> stages = drive([](EngineBootstrap& b) { return b.run(); });
    EXPECT_EQ(stages, (QList<Stage>{Stage::Checking, Stage::Venv, Stage::Models, Stage::Models, Stage::Warming,
                                    Stage::Warming, Stage::Ready}));
    EXPECT_TRUE(scriptRuns.isEmpty());
    EXPECT_EQ(events,
              QStringList({QStringLiteral("ensureReady"), QStringLiteral("warmUp"), QStringLiteral("startCleanup")}));
    EXPECT_TRUE(QFileInfo::exists(root.file(QStringLiteral("models/parakeet-tdt-0.6b-v3-bf16/en-us/mdef"))));
    EXPECT_TRUE(details.contains(QStringLiteral("Preparing the cleanup model (one time, about 2.3 GB)")));
}

// Built by hand rather than through drive() because the services must change: with no packaged
// cleanup model, nothing starts a cleanup server and no detail mentions one.
TEST_F(EngineBootstrapTest, WithoutAPackagedCleanupModelNothingIsPreparedForIt) {
    archive = fixtureArchive(QStringLiteral("good"));
    cleanupUp = false;
    EngineServices withoutCleanup = services();
    withoutCleanup.cleanupModelPackaged = [] { return false; };
    EngineBootstrap bootstrap(setup(), withoutCleanup);
    QObject::connect(&bootstrap, &EngineBootstrap::detailChanged, [this](const QString& d) { details.append(d); });
    ASSERT_TRUE(awaitFuture(bootstrap.run(), 30000));
    EXPECT_EQ(bootstrap.stage(), Stage::Ready) << bootstrap.failureMessage().toStdString();
    EXPECT_FALSE(events.contains(QStringLiteral("startCleanup")));
    for (const QString& detail : details)
        EXPECT_FALSE(detail.contains(QStringLiteral("cleanup model"))) << detail.toStdString();
    // The engine download gives the size of the archive it comes from.
    EXPECT_TRUE(details.contains(QStringLiteral("Downloading the speech engine (one time)")));
}

// Archive left empty, so its download fails: the run must fall back to one script run aimed at the
// final environment folder, never pass through Failed, remove the staged script and pass on the
// script's detail line.
TEST_F(EngineBootstrapTest, FailedArchiveFallsToTheScriptRoadWithoutAFailedStage) {
    const QList<Stage> stages = drive([](EngineBootstrap& b) { return b.run(); });
    EXPECT_FALSE(stages.contains(Stage::Failed)) << failure.toStdString();
    EXPECT_EQ(stages.last(), Stage::Ready);
    ASSERT_EQ(scriptRuns.size(), 1);
    EXPECT_EQ(scriptRuns.first().at(1), root.file(QStringLiteral("mlx-venv")));
    EXPECT_FALSE(QFileInfo::exists(scriptRuns.first().at(0)));
    EXPECT_TRUE(details.contains(QStringLiteral("Quorvaneing\u2026 making room")));
}

// Without the tool, run() and repair() each fail with a message of their own.
TEST_F(EngineBootstrapTest, NoSetupToolGivesEachRoadItsText) {
    uv.reset();
    drive([](EngineBootstrap& b) { return b.run(); });
    EXPECT_EQ(failure, QStringLiteral("Could not find the setup tool that builds the speech engine. Please reinstall "
                                      "Quorvane from https://quorvane.example, or contact support@quorvane.example."));
    drive([](EngineBootstrap& b) { return b.repair(); });
    EXPECT_EQ(failure, QStringLiteral("The setup tool 'uv' is missing. Please contact support@quorvane.example."));
}

// scriptBuilds false makes runProcess answer false and write nothing; the run ends Failed and the
// staged script is still removed.
TEST_F(EngineBootstrapTest, ScriptThatBuildsNothingFailsAndLeavesNoScript) {
    scriptBuilds = false;
    const QList<Stage> stages = drive([](EngineBootstrap& b) { return b.run(); });
    EXPECT_EQ(stages.last(), Stage::Failed);
    EXPECT_TRUE(failure.startsWith(QStringLiteral("Engine setup did not finish.")));
    EXPECT_FALSE(QFileInfo::exists(scriptRuns.first().at(0)));
}

TEST_F(EngineBootstrapTest, ACallWhileTheSetUpScriptRunsIsRefusedAndTheScriptRoadGoesOn) {
    EngineBootstrap::Setup waiting = setup();
    auto built = std::make_shared<QPromise<bool>>();
    built->start();
    // The script is kept running by handing back an unfinished promise, so the test can call in
    // while the bootstrap is busy.
    waiting.runProcess = [this, built](const QString&, const QStringList& arguments, std::function<void(QString)>) {
        scriptRuns.append(arguments);
        return built->future();
    };
    EngineBootstrap bootstrap(waiting, services());
    const QFuture<void> first = bootstrap.run();
    ASSERT_TRUE(QTest::qWaitFor([&] { return scriptRuns.size() == 1; }, 10000));
    const QString script = scriptRuns.first().at(0);
    EXPECT_TRUE(bootstrap.isBusy());

    // While busy, resetToIdle leaves the stage at Venv; the repair() and run() made now return
    // futures that stay open and stop no server, and the running script stays on disk.
    bootstrap.resetToIdle();
    EXPECT_EQ(bootstrap.stage(), Stage::Venv);
    const QFuture<void> second = bootstrap.repair();
    const QFuture<void> third = bootstrap.run();
    EXPECT_FALSE(second.isFinished());
    EXPECT_FALSE(third.isFinished());
    EXPECT_TRUE(events.isEmpty()) << "the repair did not stop the server";
    EXPECT_TRUE(QFileInfo::exists(script)) << "the running script stays";

    // The environment is written before the promise resolves true, so the check that follows the
    // script finds a working interpreter.
    writeEnvironment(scriptRuns.first().at(1), 0);
    built->addResult(true);
    built->finish();
    ASSERT_TRUE(awaitFuture(first, 30000));
    // The refused calls end with the first one; the script ran once and was removed, and only now
    // does resetToIdle reach Idle.
    EXPECT_TRUE(second.isFinished() && third.isFinished());
    EXPECT_EQ(bootstrap.stage(), Stage::Ready) << bootstrap.failureMessage().toStdString();
    EXPECT_EQ(scriptRuns.size(), 1);
    EXPECT_FALSE(QFileInfo::exists(script));
    EXPECT_FALSE(bootstrap.isBusy());
    bootstrap.resetToIdle();
    EXPECT_EQ(bootstrap.stage(), Stage::Idle);
}

TEST_F(EngineBootstrapTest, ImportCheckIsCachedUntilTheEnvironmentChanges) {
    const QString venv = root.file(QStringLiteral("mlx-venv"));
    writeEnvironment(venv, 1);
    EngineBootstrap bootstrap(setup(), services());
    // The first check runs the interpreter and fails; the second is already finished when
    // returned, answers false again, and adds no "run" line.
    EXPECT_FALSE(awaitResult(bootstrap.checkEngine()));
    const QFuture<bool> cached = bootstrap.checkEngine();
    EXPECT_TRUE(cached.isFinished());
    EXPECT_FALSE(cached.result());
    EXPECT_EQ(root.read(QStringLiteral("checks")).count("run"), 1);
    // Sleeps before rebuilding so the new environment is written at a later moment than the one
    // the cached answer came from.
    QThread::msleep(10);
    QDir(venv).removeRecursively();
    writeEnvironment(venv, 0);
    // The rebuilt environment is checked afresh: a second run, now passing.
    EXPECT_TRUE(awaitResult(bootstrap.checkEngine()));
    EXPECT_EQ(root.read(QStringLiteral("checks")).count("run"), 2);
    // Removing only the interpreter also changes the environment, and the check then fails.
    QFile::remove(venv + QStringLiteral("/bin/python"));
    EXPECT_FALSE(awaitResult(bootstrap.checkEngine()));
}

// An interpreter that never finishes its import (a broken environment, a
// stalled disk) must not hold the GUI thread: the check answers false at its
// deadline, ends the interpreter and asks again the next time.
TEST_F(EngineBootstrapTest, AHangingInterpreterIsGivenUpAtTheDeadlineOffTheGuiThread) {
    const QString venv = root.file(QStringLiteral("mlx-venv"));
    writeEnvironment(venv, 0);
    QFile python(venv + QStringLiteral("/bin/python"));
    ASSERT_TRUE(python.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The interpreter writes its shell PID and then execs sleep, so that PID is the sleeping
    // process the bootstrap must end.
    python.write(QStringLiteral("#!/bin/sh\necho run >> '%1/../checks'\necho $$ > '%1/../pid'\nexec sleep 600\n")
                     .arg(venv)
                     .toUtf8());
    python.close();
    EngineBootstrap::Setup hanging = setup();
    // Half a second, so the deadline falls well inside the 20 s the test waits.
    hanging.importDeadline = std::chrono::milliseconds(500);
    EngineBootstrap bootstrap(hanging, services());

    const QFuture<bool> check = bootstrap.checkEngine();
    EXPECT_FALSE(check.isFinished());
    bool guiThreadRan = false;
    // A zero-delay timer fires only when the event loop turns, so guiThreadRan shows the loop kept
    // running while the check waited.
    QTimer::singleShot(0, [&guiThreadRan] { guiThreadRan = true; });
    EXPECT_FALSE(awaitResult(check, 20000));
    EXPECT_TRUE(guiThreadRan);
    const pid_t pid = root.read(QStringLiteral("pid")).trimmed().toInt();
    ASSERT_GT(pid, 0);
    // Signal 0 only asks whether the process exists; a nonzero result means it is gone.
    EXPECT_NE(::kill(pid, 0), 0) << "the interpreter outlived its check";
    // An answer given at the deadline is not cached: the next check runs the interpreter again,
    // making two runs.
    EXPECT_FALSE(awaitResult(bootstrap.checkEngine(), 20000));
    EXPECT_EQ(root.read(QStringLiteral("checks")).count("run"), 2);
}

// Every file must match its table size exactly: 399 bytes for the 400-byte entry fails, 400
// passes.
TEST_F(EngineBootstrapTest, ModelsCompleteWantsExactSizes) {
    EngineBootstrap bootstrap(setup(), services());
    QDir().mkpath(bootstrap.modelFolder() + QStringLiteral("/en-us"));
    const auto write = [&](const QString& name, int size) {
        QFile file(bootstrap.modelFolder() + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(size, 'c'));
    };
    write(QStringLiteral("/config.json"), 12);
    write(QStringLiteral("/en-us/mdef"), 399);
    EXPECT_FALSE(bootstrap.modelsComplete());
    write(QStringLiteral("/en-us/mdef"), 400);
    EXPECT_TRUE(bootstrap.modelsComplete());
}

// An existing environment and a server that will not start: repair must stop the server while the
// old environment still exists, then fail at the restart with its own text.
TEST_F(EngineBootstrapTest, RepairStopsTheServerFirstAndChecksTheRestart) {
    writeEnvironment(root.file(QStringLiteral("mlx-venv")), 0);
    archive = fixtureArchive(QStringLiteral("good"));
    serverStarts = false;
    const QList<Stage> stages = drive([](EngineBootstrap& b) { return b.repair(); });
    ASSERT_FALSE(events.isEmpty());
    EXPECT_EQ(events.first(), QStringLiteral("stop with venv"));
    EXPECT_EQ(stages.last(), Stage::Failed);
    EXPECT_EQ(failure,
              QStringLiteral("The speech engine did not restart. Try again or contact support@quorvane.example."));
    // The archive road checks the model too.
    EXPECT_TRUE(QFileInfo::exists(root.file(QStringLiteral("models/parakeet-tdt-0.6b-v3-bf16/en-us/mdef"))));

    // With the server starting again, a second repair reaches Ready.
    serverStarts = true;
    EXPECT_EQ(drive([](EngineBootstrap& b) { return b.repair(); }).last(), Stage::Ready);
}

// A model file damaged in place keeps its size, so only a test transcription
// shows it: the repair says so instead of "ready", and the next repair
// replaces the model whole.
TEST_F(EngineBootstrapTest, RepairIsReadyOnlyWhenATestTranscriptionSucceeds) {
    writeEnvironment(root.file(QStringLiteral("mlx-venv")), 0);
    archive = fixtureArchive(QStringLiteral("good"));
    EngineBootstrap bootstrap(setup(), services());
    // Each model file is written at its exact size in 'd' bytes, so it passes the size check while
    // checkModel answers 400.
    for (const ModelFile& file : kFiles) {
        QDir().mkpath(QFileInfo(bootstrap.modelFolder() + QLatin1Char('/') + file.name).absolutePath());
        QFile model(bootstrap.modelFolder() + QLatin1Char('/') + file.name);
        ASSERT_TRUE(model.open(QIODevice::WriteOnly));
        model.write(QByteArray(file.size, 'd'));
    }
    const QString mdef = bootstrap.modelFolder() + QStringLiteral("/en-us/mdef");
    modelStatus = 400;

    ASSERT_TRUE(awaitFuture(bootstrap.repair(), 30000));
    EXPECT_EQ(bootstrap.stage(), Stage::Failed);
    EXPECT_EQ(
        bootstrap.failureMessage(),
        QStringLiteral("The speech engine was reinstalled, but the dictation model still would not load (HTTP 400), "
                       "so one of its files may be damaged. Repair again to download a fresh dictation model "
                       "(under 1 MB)."));
    // The first repair keeps the files as they were ('d' bytes) and only reports the model as
    // suspect.
    EXPECT_EQ(fileBytes(mdef), QByteArray(400, 'd'));

    // The fresh model still fails: nothing a repair can mend.
    ASSERT_TRUE(awaitFuture(bootstrap.repair(), 30000));
    // The second repair downloads the 'm' bytes from the server, and when that still fails its
    // message no longer offers another repair.
    EXPECT_EQ(fileBytes(mdef), QByteArray(400, 'm'));
    EXPECT_EQ(bootstrap.failureMessage(),
              QStringLiteral(
                  "The dictation model still would not load (HTTP 400). Please contact support@quorvane.example."));

    // Once checkModel answers 200, the same bootstrap reaches Ready.
    modelStatus = 200;
    ASSERT_TRUE(awaitFuture(bootstrap.repair(), 30000));
    EXPECT_EQ(bootstrap.stage(), Stage::Ready);
}

TEST_F(EngineBootstrapTest, ARepairThatBuildsNoWorkingEngineLeavesTheCurrentOne) {
    const QString current = root.file(QStringLiteral("mlx-venv"));
    writeEnvironment(current, 0);
    const QByteArray working = root.read(QStringLiteral("mlx-venv/bin/python"));
    // The archive's engine will not import, and the set-up script builds nothing.
    archive = fixtureArchive(QStringLiteral("broken-import"));
    scriptBuilds = false;
    EXPECT_EQ(drive([](EngineBootstrap& b) { return b.repair(); }).last(), Stage::Failed);
    EXPECT_EQ(
        failure,
        QStringLiteral("Could not rebuild the speech engine. Check your internet connection and try Repair again."));
    // The interpreter reads back byte for byte as before, so the working environment stayed in
    // place.
    EXPECT_EQ(root.read(QStringLiteral("mlx-venv/bin/python")), working);

    // Nor does one whose interpreter fails the import.
    archive.clear();
    EngineBootstrap::Setup broken = setup();
    // This script builds an environment whose interpreter exits 1; the repair must fail, keep the
    // current environment and leave no side build folder behind.
    broken.runProcess = [this](const QString&, const QStringList& arguments, std::function<void(QString)>) {
        scriptRuns.append(arguments);
        writeEnvironment(arguments.at(1), 1);
        return QtFuture::makeReadyFuture(true);
    };
    EngineBootstrap bootstrap(broken, services());
    ASSERT_TRUE(awaitFuture(bootstrap.repair(), 30000));
    EXPECT_EQ(bootstrap.stage(), Stage::Failed);
    EXPECT_EQ(root.read(QStringLiteral("mlx-venv/bin/python")), working);
    EXPECT_FALSE(QFileInfo::exists(root.file(QStringLiteral("mlx-venv-new"))));
}

TEST_F(EngineBootstrapTest, ARepairWhoseEngineGaveNoAnswerSaysSoAndSuspectsNoModel) {
    writeEnvironment(root.file(QStringLiteral("mlx-venv")), 0);
    archive = fixtureArchive(QStringLiteral("good"));
    // checkModel answers -1; the repair fails with the no-answer text instead of the damaged-model
    // one.
    modelStatus = -1;
    EXPECT_EQ(drive([](EngineBootstrap& b) { return b.repair(); }).last(), Stage::Failed);
    EXPECT_EQ(failure, QStringLiteral("The speech engine did not answer the test transcription. Try again or contact "
                                      "support@quorvane.example."));
    // The bootstrap's next repair keeps the model files it has.
    EngineBootstrap bootstrap(setup(), services());
    ASSERT_TRUE(awaitFuture(bootstrap.repair(), 30000));
    // Connected only after this bootstrap's first repair; with the earlier drive's lines, none may
    // announce replacing the model, so the files were kept.
    QObject::connect(&bootstrap, &EngineBootstrap::detailChanged, [this](const QString& d) { details.append(d); });
    modelStatus = 200;
    ASSERT_TRUE(awaitFuture(bootstrap.repair(), 30000));
    EXPECT_EQ(bootstrap.stage(), Stage::Ready);
    EXPECT_FALSE(details.contains(QStringLiteral("Replacing the dictation model")));
}

// No archive and a 500 from checkModel: repair builds into the side folder through the script,
// swaps it into place (the side folder gone, the interpreter at the final path), then fails on the
// model and removes the staged script.
TEST_F(EngineBootstrapTest, RepairRebuildsWhenTheArchiveFailsAndProvesTheModel) {
    writeEnvironment(root.file(QStringLiteral("mlx-venv")), 0);
    modelStatus = 500;
    drive([](EngineBootstrap& b) { return b.repair(); });
    ASSERT_EQ(scriptRuns.size(), 1);
    EXPECT_EQ(scriptRuns.first().at(1), root.file(QStringLiteral("mlx-venv-new")));
    EXPECT_FALSE(QFileInfo::exists(root.file(QStringLiteral("mlx-venv-new"))));
    EXPECT_TRUE(QFileInfo::exists(root.file(QStringLiteral("mlx-venv/bin/python"))));
    EXPECT_EQ(failure,
              QStringLiteral(
                  "The dictation model still would not load (HTTP 500). Please contact support@quorvane.example."));
    EXPECT_FALSE(QFileInfo::exists(scriptRuns.first().at(0)));

    modelStatus = 200;
    EXPECT_EQ(drive([](EngineBootstrap& b) { return b.repair(); }).last(), Stage::Ready);
}

// Removing an environment of thousands of files waits for the disk, and the
// old one must stay until a new one works: it goes aside on a worker as the
// new one takes its place. With every worker held, it can have gone by the
// time repair() returns only if the GUI thread removed it.
TEST_F(EngineBootstrapTest, TheRepairRemovesTheOldEnvironmentOnlyOffTheGuiThreadAsTheNewOneTakesItsPlace) {
    writeEnvironment(root.file(QStringLiteral("mlx-venv")), 0);
    archive = fixtureArchive(QStringLiteral("good"));
    QSemaphore held;
    // Every worker of the pool is held on the semaphore, so no background job can run until
    // release; if the old environment were gone when repair() returns, the GUI thread would have
    // removed it.
    const int workers = WorkerPool::instance().maxThreadCount();
    for (int i = 0; i < workers; ++i)
        (void)WorkerPool::run([&held] { held.acquire(); });
    EngineBootstrap bootstrap(setup(), services());
    const QFuture<void> repaired = bootstrap.repair();
    EXPECT_TRUE(QFileInfo::exists(root.file(QStringLiteral("mlx-venv/bin/python"))));
    // Releasing the workers lets the old environment move aside; the repair then ends Ready,
    // having stopped the server while that environment still existed.
    held.release(workers);
    ASSERT_TRUE(awaitFuture(repaired, 30000));
    EXPECT_EQ(bootstrap.stage(), Stage::Ready);
    EXPECT_EQ(events.first(), QStringLiteral("stop with venv"));
}

} // namespace
