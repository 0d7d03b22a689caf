/*
 * Installs the engine archive and downloads the whole model table from the build's own
 * distribution folder, handed to each as a local file URL base, then checks what lands on disk.
 * The install must rewrite the environment's config to the folder it went into, leave no
 * placeholder in it, and keep every symbolic link inside that folder. The download must leave the
 * table complete and as real files rather than links.
 */
#include "engine/EnginePackage.h"
#include "engine/ModelDownload.h"
#include "engine/ModelTable.h"
#include "support/Await.h"
#include "support/ScopedEnvironment.h"
#include "support/TempFolder.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// The build's own distribution folder, served as the project's base.
QString distributionBase() { return QUrl::fromLocalFile(ModelTable::distributionFolder()).toString(); }

TEST(DistributionTest, BuildArchiveInstallsAWorkingEnvironmentWithoutOutsideLinks) {
    TempFolder home;
    TempFolder engine;
    ScopedEnvironment env("XDG_DATA_HOME", home.path().toUtf8());
    const QString into = engine.file(QStringLiteral("mlx-venv"));
    EnginePackage package(into, {distributionBase()});
    ASSERT_TRUE(awaitResult(package.install(), 60000));
    QFile config(into + QStringLiteral("/pyvenv.cfg"));
    ASSERT_TRUE(config.open(QIODevice::ReadOnly));
    const QByteArray text = config.readAll();
    EXPECT_TRUE(text.contains(into.toUtf8())) << text.toStdString();
    EXPECT_FALSE(text.contains(EnginePackage::kPlaceholder));
    // Subdirectories walks the whole tree and System takes in broken links too; a link whose
    // target resolves to nothing gets an empty canonical path, which never starts with the install
    // folder's, so it fails like a link pointing outside.
    QDirIterator it(into, QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo entry(it.next());
        if (entry.isSymLink()) {
            EXPECT_TRUE(entry.canonicalFilePath().startsWith(QFileInfo(into).canonicalFilePath()))
                << entry.filePath().toStdString();
        }
    }
}

// The same local base must serve every file the table lists; the encoder file is checked to be a
// real file, not a link back into the build's folder.
TEST(DistributionTest, BuildDistributionServesTheWholeModelTable) {
    TempFolder models;
    ModelDownload download(models.path(), ModelTable::files(), {distributionBase()});
    ASSERT_TRUE(awaitResult(download.run(false), 60000)) << download.lastError().toStdString();
    EXPECT_TRUE(ModelDownload::complete(models.path(), ModelTable::files()));
    EXPECT_FALSE(QFileInfo(models.file(QStringLiteral("encoder_model.onnx"))).isSymLink());
}

} // namespace
