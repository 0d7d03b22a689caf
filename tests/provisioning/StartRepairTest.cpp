/*
 * Tests StartRepair, which checks an installed engine when the program starts and repairs what it
 * finds. It judges each model file as missing, wrong-sized, a folder, or set aside as .damaged. It
 * fetches those files again from the package bases, reinstalls the environment when its runtime
 * was set aside or it no longer starts, and reports a missing Node.js. The fixture supplies
 * Services lambdas that read fixture flags and count checks and installs, so each test arranges
 * the files and flags, calls repair() and checks the outcome, the notice text and the files left
 * behind.
 */
#include "engine/StartRepair.h"
#include "engine/EnginePackage.h"
#include "engine/ModelTable.h"
#include "support/Await.h"
#include "support/ScopedEnvironment.h"
#include "support/TempFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

using Kind = StartRepair::ModelDamage::Kind;

// A small table: the config that holds the digests, and two files it judges.
const ModelFiles kFiles = {
    {QStringLiteral("config.json"), 16},
    {QStringLiteral("encoder_model.onnx"), 300},
    {QStringLiteral("vocabulary.txt"), 40},
};

// Each file has its table size and is filled with the first letter of its name, so the three
// contents differ from one another.
QByteArray packaged(const ModelFile& file) { return QByteArray(file.size, file.name.at(0).toLatin1()); }

// The model folder's path relative to the engine root.
const QString kModel = QStringLiteral("models/") + QLatin1String(ModelTable::kModelName) + QLatin1Char('/');

// An installed engine, its model and its environment, and the engine package
// it was installed from (a folder base, as the program's own).
class StartRepairTest : public testing::Test {
protected:
    // The package keeps the model under "<model name>/", as a folder base does, while the engine
    // keeps it under models/<model name>/; FILES stands for a whole runtime.
    StartRepairTest() {
        for (const ModelFile& file : kFiles) {
            package.write(QLatin1String(ModelTable::kModelName) + QLatin1Char('/') + file.name, packaged(file));
            engine.write(kModel + file.name, packaged(file));
        }
        engine.write(QStringLiteral("mlx-venv/runtime/FILES"), "12 node_modules/x\n");
    }

    // Services are rebuilt from the fixture's current flags on every call. The fake install wipes
    // the venv, writes a whole runtime again and sets environmentWorks to installWorks, so a later
    // check sees what the install produced. The run gets up to 10 s.
    StartRepair::Outcome repair() {
        StartRepair::Services services;
        services.engineRoot = engine.path();
        services.files = kFiles;
        services.bases = {QUrl::fromLocalFile(package.path())};
        services.environmentWorks = [this] {
            ++checks;
            return QtFuture::makeReadyFuture(environmentWorks);
        };
        services.installEnvironment = [this] {
            ++installs;
            // As the package installs it: a whole runtime again.
            QDir(engine.file(QStringLiteral("mlx-venv"))).removeRecursively();
            engine.write(QStringLiteral("mlx-venv/runtime/FILES"), "12 node_modules/x\n");
            environmentWorks = installWorks;
            return QtFuture::makeReadyFuture(installWorks);
        };
        services.findNode = [this] { return node; };
        StartRepair repair(services);
        QFuture<StartRepair::Outcome> outcome = repair.run();
        EXPECT_TRUE(awaitFuture(outcome, 10000));
        return outcome.result();
    }

    QByteArray model(const ModelFile& file) const { return engine.read(kModel + file.name); }
    // What is below the model folder, in name order.
    QStringList modelEntries() const {
        // Hidden entries are included so that a stray part or set-aside copy would also show.
        return QDir(engine.file(kModel)).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

    TempFolder engine;
    TempFolder package;
    // Keeps the program's data, including the log named in failures, inside the engine's temporary
    // folder.
    ScopedEnvironment home{"XDG_DATA_HOME", engine.file(QStringLiteral("data")).toUtf8()};
    bool environmentWorks = true;
    bool installWorks = true;
    std::optional<QString> node = QStringLiteral("/usr/bin/node");
    int checks = 0;
    int installs = 0;
};

TEST_F(StartRepairTest, AWholeEngineIsLeftAsItIsAndNothingIsToldOfIt) {
    const StartRepair::Outcome outcome = repair();
    // Nothing was damaged, so there is no install and the notice is empty.
    EXPECT_TRUE(outcome.repaired.isEmpty());
    EXPECT_FALSE(outcome.failure);
    EXPECT_EQ(installs, 0);
    EXPECT_EQ(StartRepair::notice(outcome), QString());
    EXPECT_FALSE(StartRepair::hasSetAside(engine.path(), kFiles));
}

TEST_F(StartRepairTest, AnEngineNeverInstalledIsLeftToOnboarding) {
    QDir(engine.file(QStringLiteral("mlx-venv"))).removeRecursively();
    QDir(engine.file(QStringLiteral("models"))).removeRecursively();
    environmentWorks = false;
    const StartRepair::Outcome outcome = repair();
    EXPECT_TRUE(outcome.repaired.isEmpty());
    EXPECT_FALSE(outcome.failure);
    // With no environment and no models, neither the environment check nor an install runs, and no
    // model folder is created.
    EXPECT_EQ(checks + installs, 0);
    EXPECT_FALSE(QFileInfo::exists(engine.file(QStringLiteral("models"))));
    EXPECT_FALSE(StartRepair::hasSetAside(engine.path(), kFiles));
}

TEST_F(StartRepairTest, AFileTheEngineSetAsideComesBackWithTheConfigThatJudgedItAndTheSetAsideCopyGoes) {
    // The config's digest was wrong for a good encoder, which the engine set
    // aside: the config is the package's again, so the encoder stays next time.
    engine.write(kModel + QStringLiteral("config.json"), QByteArray(16, 'w'));
    QFile::rename(engine.file(kModel + QStringLiteral("encoder_model.onnx")),
                  engine.file(kModel + QStringLiteral("encoder_model.onnx.damaged")));
    // The .damaged copy counts as SetAside, and config.json is not listed.
    EXPECT_EQ(StartRepair::modelDamage(engine.file(kModel), kFiles),
              (QList<StartRepair::ModelDamage>{{QStringLiteral("encoder_model.onnx"), Kind::SetAside}}));
    EXPECT_TRUE(StartRepair::hasSetAside(engine.path(), kFiles));

    const StartRepair::Outcome outcome = repair();
    // config.json is replaced from the package as well but is not reported; only the set-aside
    // file is named.
    EXPECT_EQ(outcome.repaired, QStringList{QStringLiteral("encoder_model.onnx was damaged")});
    EXPECT_FALSE(outcome.failure) << outcome.failure->toStdString();
    for (const ModelFile& file : kFiles)
        EXPECT_EQ(model(file), packaged(file)) << file.name.toStdString();
    // Exactly three entries remain, so the .damaged copy is gone.
    EXPECT_EQ(modelEntries(), (QStringList{QStringLiteral("config.json"), QStringLiteral("encoder_model.onnx"),
                                           QStringLiteral("vocabulary.txt")}));
    EXPECT_EQ(StartRepair::notice(outcome),
              QStringLiteral("Quorvane repaired its speech engine from the copy it carries: encoder_model.onnx was "
                             "damaged."));
    // A model-only repair does not reinstall the environment.
    EXPECT_EQ(installs, 0);
}

TEST_F(StartRepairTest, MissingWrongSizedAndFolderFilledFilesAreFetchedAndGoodOnesKept) {
    // A good file of the right size that no digest judged is not fetched.
    engine.write(kModel + QStringLiteral("config.json"), QByteArray(16, 'k'));
    QFile::remove(engine.file(kModel + QStringLiteral("vocabulary.txt")));
    QFile::remove(engine.file(kModel + QStringLiteral("encoder_model.onnx")));
    engine.write(kModel + QStringLiteral("encoder_model.onnx/inside"), "a folder where a file was");
    // Damage is listed in table order: encoder_model.onnx, as a folder, and then vocabulary.txt,
    // as missing.
    EXPECT_EQ(StartRepair::modelDamage(engine.file(kModel), kFiles),
              (QList<StartRepair::ModelDamage>{{QStringLiteral("encoder_model.onnx"), Kind::NotAFile},
                                               {QStringLiteral("vocabulary.txt"), Kind::Missing}}));

    StartRepair::Outcome outcome = repair();
    EXPECT_EQ(outcome.repaired, (QStringList{QStringLiteral("a folder stood in place of encoder_model.onnx"),
                                             QStringLiteral("vocabulary.txt was missing")}));
    EXPECT_EQ(model(kFiles[1]), packaged(kFiles[1]));
    EXPECT_EQ(model(kFiles[2]), packaged(kFiles[2]));
    // The right-sized config.json with unknown contents is left alone.
    EXPECT_EQ(model(kFiles[0]), QByteArray(16, 'k'));
    // Exactly three entries, so the folder and any parts are gone.
    EXPECT_EQ(modelEntries().size(), 3) << modelEntries().join(QLatin1Char(' ')).toStdString();

    // Wrong size on the next start leads to a fetch with its own reason.
    engine.write(kModel + QStringLiteral("vocabulary.txt"), "short");
    outcome = repair();
    EXPECT_EQ(outcome.repaired, QStringList{QStringLiteral("vocabulary.txt had the wrong size")});
    EXPECT_EQ(model(kFiles[2]), packaged(kFiles[2]));
}

TEST_F(StartRepairTest, ARuntimeSetAsideOrAnEnvironmentThatNoLongerStartsIsInstalledAgain) {
    // A runtime manifest renamed to .broken counts as set aside.
    QFile::rename(engine.file(QStringLiteral("mlx-venv/runtime/FILES")),
                  engine.file(QStringLiteral("mlx-venv/runtime/FILES.broken")));
    environmentWorks = false;
    EXPECT_TRUE(StartRepair::hasSetAside(engine.path(), kFiles));
    StartRepair::Outcome outcome = repair();
    EXPECT_EQ(installs, 1);
    // The reason names the set-aside file, and the reinstall removes it.
    EXPECT_EQ(outcome.repaired,
              QStringList{QStringLiteral("its runtime had been set aside (mlx-venv/runtime/FILES.broken)")});
    EXPECT_FALSE(QFileInfo::exists(engine.file(QStringLiteral("mlx-venv/runtime/FILES.broken"))));

    // The fake install set environmentWorks back to true, so it is cleared again to force the
    // second kind of reinstall.
    environmentWorks = false;
    outcome = repair();
    EXPECT_EQ(installs, 2);
    EXPECT_EQ(outcome.repaired, QStringList{QStringLiteral("its environment (mlx-venv) no longer started")});
}

TEST_F(StartRepairTest, WithoutNodeOnlyNodeIsNamedWithWhatToInstall) {
    node.reset();
    // When node is not found, the notice names the path in QV_NODE.
    ScopedEnvironment named("QV_NODE", "/opt/nowhere/node");
    const StartRepair::Outcome outcome = repair();
    EXPECT_TRUE(outcome.nodeMissing);
    // Without Node.js, nothing else is repaired or installed.
    EXPECT_EQ(installs, 0);
    EXPECT_EQ(
        StartRepair::notice(outcome),
        QStringLiteral("Dictation needs Node.js, which is not installed (/opt/nowhere/node was not found). "
                       "Install it with \u201csudo apt install nodejs\u201d, then quit and open Quorvane again."));
    // systemNode() also fails with QV_NODE pointing at a missing path.
    EXPECT_FALSE(StartRepair::systemNode());
}

TEST_F(StartRepairTest, ARepairThatFailsNamesItsFileAndTellsNothingElse) {
    QFile::rename(engine.file(kModel + QStringLiteral("vocabulary.txt")),
                  engine.file(kModel + QStringLiteral("vocabulary.txt.damaged")));
    // The package lacks the file too, so fetching it again fails with a 404.
    QFile::remove(package.file(QLatin1String(ModelTable::kModelName) + QStringLiteral("/vocabulary.txt")));
    StartRepair::Outcome outcome = repair();
    ASSERT_TRUE(outcome.failure);
    // The failure names the full path of the model file, and the notice stays empty.
    EXPECT_EQ(*outcome.failure, QStringLiteral("%1 could not be fetched again from the engine package (HTTP 404)")
                                    .arg(engine.file(kModel + QStringLiteral("vocabulary.txt"))));
    EXPECT_EQ(StartRepair::notice(outcome), QString());

    environmentWorks = false;
    // Both the check and the install fail; the failure names the archive, the target and the log
    // file.
    installWorks = false;
    outcome = repair();
    ASSERT_TRUE(outcome.failure);
    EXPECT_EQ(*outcome.failure,
              QStringLiteral("the engine archive mlx-venv.tar.gz could not be installed into %1 (%2 says why)")
                  .arg(engine.file(QStringLiteral("mlx-venv")), EnginePackage::logFile()));
}

} // namespace
