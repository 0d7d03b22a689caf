/*
 * Tests for installing the speech engine environment. An archive is fetched from an ordered list
 * of base URLs or from a local resource folder, into a staging folder beside the target. Its
 * listing is judged before anything is unpacked, and the unpacked interpreter must pass an import
 * check. Only then does it replace any former environment. One fixture holds a temporary data
 * home, a temporary engine folder and a loopback HTTP server, and reads results back from
 * collected progress reports and the engine log. Separate tests cover swapping folders, rewriting
 * build paths in relocated files, and judging archive listings.
 */
#include "engine/EnginePackage.h"
#include "engine/ArchiveListing.h"
#include "engine/ModelTable.h"
#include "provisioning/FixtureArchive.h"
#include "support/Await.h"
#include "support/LoopbackHttpServer.h"
#include "support/ScopedEnvironment.h"
#include "support/TempFolder.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>

namespace {

using Response = LoopbackHttpServer::Response;

// Lists every entry under root recursively, hidden and system ones included, as root-relative
// paths, then sorts them so two snapshots of the same tree compare equal whatever order the
// iterator walked.
QStringList tree(const QString& root) {
    QStringList found;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found.append(QDir(root).relativeFilePath(it.next()));
    found.sort();
    return found;
}

class EnginePackageTest : public testing::Test {
protected:
    // XDG_DATA_HOME points at the temporary home so nothing the package derives from it reaches
    // the real user folder; the environment change is undone when env is destroyed.
    EnginePackageTest() {
        env.set("XDG_DATA_HOME", home.path().toUtf8());
        EXPECT_TRUE(server.listen());
        // Answers any request without its own route: each path is recorded in asked, and only
        // /good/mlx-venv.tar.gz is served, with whatever archive holds at request time, so a test
        // may set archive after construction; every other path gets 404.
        server.setFallback([this](const LoopbackHttpServer::Request& request) {
            asked.append(QString::fromUtf8(request.path));
            return request.path == "/good/mlx-venv.tar.gz" ? Response::bytes(archive, "application/gzip")
                                                           : Response::bytes("no", "text/plain", 404);
        });
    }
    QUrl base(const QString& name) const { return server.url(name); }
    // Builds a fresh package per call, collects every progress report, and waits up to 20000 ms
    // for the future's result; the package is destroyed on return.
    bool install(const QList<QUrl>& bases) {
        EnginePackage package(into, bases);
        QObject::connect(&package, &EnginePackage::progress, [this](double fraction, const QString& detail) {
            reports.append({fraction, detail});
        });
        return awaitResult(package.install(), 20000);
    }
    // Reads the whole log file, or gives an empty string if it cannot be opened; endsWith checks
    // therefore see the last line the latest install wrote.
    QString log() const {
        QFile file(EnginePackage::logFile());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    TempFolder home;
    TempFolder engine;
    ScopedEnvironment env;
    LoopbackHttpServer server;
    QByteArray archive;
    QStringList asked;
    QList<QPair<double, QString>> reports;
    // Initialised from engine, which is declared earlier and so already constructed.
    const QString into = engine.file(QStringLiteral("mlx-venv"));
};

// With the base variable unset, the bases come from ModelTable alone, and the archive is found
// under engine-dist in the resource folder, whose path holds a space; the first progress detail
// names a size because the archive is a file on this computer.
TEST_F(EnginePackageTest, InstallsFromAResourceFolderWhosePathHoldsASpace) {
    const QString resources = engine.mkdir(QStringLiteral("My Projects/share"));
    engine.write(QStringLiteral("My Projects/share/engine-dist/mlx-venv.tar.gz"),
                 fixtureArchive(QStringLiteral("good")));
    env.set("QUORVANE_RESOURCES", QFile::encodeName(resources));
    env.unset(ModelTable::kBaseVariable);
    EXPECT_TRUE(install(ModelTable::bases())) << log().toStdString();
    EXPECT_TRUE(QFileInfo(into + QStringLiteral("/bin/python")).isExecutable());
    ASSERT_FALSE(reports.isEmpty());
    EXPECT_EQ(reports.first().second, QStringLiteral("Downloading the speech engine (one time, under 1 MB)"));
}

TEST_F(EnginePackageTest, InstallsFromTheFirstBaseThatServesTheArchive) {
    archive = fixtureArchive(QStringLiteral("good"));
    EXPECT_TRUE(
        install({QUrl(QStringLiteral("::bad")), base(QStringLiteral("missing")), base(QStringLiteral("good"))}));
    EXPECT_EQ(asked,
              QStringList({QStringLiteral("/missing/mlx-venv.tar.gz"), QStringLiteral("/good/mlx-venv.tar.gz")}));
    // Not from a folder of this computer: no size to give.
    const QString downloading = QStringLiteral("Downloading the speech engine (one time)");
    const QString unpacking = QStringLiteral("Unpacking the speech engine");
    // Two downloading reports at 0.0, as many as the bases actually asked, then unpacking at 0.85
    // and 0.9 and finishing at 0.95.
    EXPECT_EQ(reports, (QList<QPair<double, QString>>{{0.0, downloading},
                                                      {0.0, downloading},
                                                      {0.85, unpacking},
                                                      {0.9, unpacking},
                                                      {0.95, QStringLiteral("Finishing setup")}}));
    // The build path in pyvenv.cfg is rewritten to the final target, not to the staging folder the
    // archive was unpacked in.
    EXPECT_EQ(engine.read(QStringLiteral("mlx-venv/pyvenv.cfg")),
              "home = /usr/bin\ncommand = /usr/bin/python3 -m venv " + into.toUtf8() + "\n");
    EXPECT_TRUE(QFileInfo(into + QStringLiteral("/bin/python")).isExecutable());
    // After success only the target remains: the staging folder is gone.
    EXPECT_EQ(QDir(engine.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList({QStringLiteral("mlx-venv")}));
    EXPECT_TRUE(log().contains(QStringLiteral("[engine] downloaded %1 bytes\n").arg(archive.size())));
    EXPECT_TRUE(log().endsWith(QStringLiteral("[engine] engine installed and verified\n")));
}

// With no bases, install fails without a single progress report and the log ends with an empty
// tried list.
TEST_F(EnginePackageTest, NoBaseServingLogsEveryBaseAndReportsNothing) {
    EXPECT_FALSE(install({}));
    EXPECT_TRUE(reports.isEmpty());
    EXPECT_TRUE(log().endsWith(QStringLiteral("[engine] download failed from every source; tried \n")));
    // Both bases fall through to the 404 fallback; the log lists them comma-separated by their
    // full URLs.
    EXPECT_FALSE(install({base(QStringLiteral("a")), base(QStringLiteral("b"))}));
    EXPECT_TRUE(log().endsWith(QStringLiteral("tried %1, %2\n")
                                   .arg(base(QStringLiteral("a")).toString(), base(QStringLiteral("b")).toString())));
    // A failed fetch leaves no staging folder behind.
    EXPECT_FALSE(QFileInfo::exists(engine.file(QLatin1String(EnginePackage::kStagingName))));
}

// Each hostile kind must be refused with its exact logged reason, leaving the former interpreter,
// the whole engine tree and the folder above untouched.
TEST_F(EnginePackageTest, HostileArchivesAreRefusedBeforeAnythingIsUnpacked) {
    engine.write(QStringLiteral("mlx-venv/bin/python"), "former");
    // Staging sits beside the target, so the folder above the engine folder
    // is where an escape would land.
    const QString above = QFileInfo(engine.path()).absolutePath();
    // Snapshot taken once, with the former interpreter in place; every kind is compared against
    // it, so leftovers from any earlier kind would also fail.
    const QStringList before = tree(engine.path());

    const QList<QPair<QString, QString>> kinds = {
        {QStringLiteral("absolute"), QStringLiteral("absolute name /tmp/qv-hostile-absolute")},
        {QStringLiteral("parent"), QStringLiteral("name climbs out: mlx-venv/../../qv-hostile-parent")},
        {QStringLiteral("symlink-escape"),
         QStringLiteral("link leaves the staging folder: mlx-venv/escape -> ../../..")},
        {QStringLiteral("symlink-absolute"), QStringLiteral("link leaves the staging folder: mlx-venv/escape -> /etc")},
        {QStringLiteral("hardlink"), QStringLiteral("hard link mlx-venv/passwd link to mlx-venv/pyvenv.cfg")},
        {QStringLiteral("device"), QStringLiteral("device or special file mlx-venv/null")},
        {QStringLiteral("fifo"), QStringLiteral("device or special file mlx-venv/pipe")},
    };
    for (const auto& [kind, reason] : kinds) {
        archive = fixtureArchive(kind);
        EXPECT_FALSE(install({base(QStringLiteral("good"))})) << kind.toStdString();
        EXPECT_TRUE(log().endsWith(QStringLiteral("[engine] archive refused: ") + reason + QLatin1Char('\n')))
            << kind.toStdString() << " " << log().toStdString();
        EXPECT_EQ(engine.read(QStringLiteral("mlx-venv/bin/python")), "former");
        EXPECT_EQ(tree(engine.path()).join(' ').toStdString(), before.join(' ').toStdString()) << kind.toStdString();
        EXPECT_FALSE(QDir(above)
                         .entryList(QDir::AllEntries | QDir::NoDotAndDotDot)
                         .contains(QStringLiteral("qv-hostile-parent")));
    }
    // The absolute-name kind must not have written its path either.
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/tmp/qv-hostile-absolute")));
}

// The listing passes, but the archive's top folder is not the environment folder, so no bin/python
// exists after unpacking and the former interpreter stays.
TEST_F(EnginePackageTest, ArchiveWithoutTheEnvironmentFolderHasNoInterpreter) {
    engine.write(QStringLiteral("mlx-venv/bin/python"), "former");
    archive = fixtureArchive(QStringLiteral("wrong-top"));
    EXPECT_FALSE(install({base(QStringLiteral("good"))}));
    EXPECT_TRUE(
        log().endsWith(QStringLiteral("[engine] no runnable interpreter after unpacking; bin/python -> missing\n")));
    EXPECT_EQ(engine.read(QStringLiteral("mlx-venv/bin/python")), "former");
}

// The interpreter's own error output is copied into the log, followed by a blank line.
TEST_F(EnginePackageTest, AnEngineThatFailsItsImportNeverTakesTheFormerOnesPlaceAndItsOutputIsLogged) {
    engine.write(QStringLiteral("mlx-venv/bin/python"), "the former engine");
    archive = fixtureArchive(QStringLiteral("broken-import"));
    EXPECT_FALSE(install({base(QStringLiteral("good"))}));
    EXPECT_TRUE(log().endsWith(QStringLiteral("[engine] the unpacked engine will not import mlx_audio.server:\n"
                                              "ModuleNotFoundError: No module named 'mlx_audio'\n\n")))
        << log().toStdString();
    EXPECT_EQ(engine.read(QStringLiteral("mlx-venv/bin/python")), "the former engine");
    // No staging folder is left beside the kept former environment.
    EXPECT_EQ(QDir(engine.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList({QStringLiteral("mlx-venv")}));

    // A good one takes its place.
    archive = fixtureArchive(QStringLiteral("good"));
    // The same package path then accepts a good archive, showing a failed attempt leaves nothing
    // in the way.
    EXPECT_TRUE(install({base(QStringLiteral("good"))}));
    EXPECT_NE(engine.read(QStringLiteral("mlx-venv/bin/python")), "the former engine");
}

TEST_F(EnginePackageTest, AnImportCheckThatNeverFinishesIsEndedAtItsDeadline) {
    engine.write(QStringLiteral("mlx-venv/bin/python"), "the former engine");
    // The hanging fixture is expected to write its process id to this file so the test can check
    // afterwards that the process was ended.
    env.set("QV_TEST_PID_FILE", QFile::encodeName(home.file(QStringLiteral("check-pid"))));
    archive = fixtureArchive(QStringLiteral("hanging-import"));
    EnginePackage package(into, {base(QStringLiteral("good"))});
    EnginePackage::Deadlines deadlines;
    // One second, so the log names "1 s" and the test stays well under its 20000 ms wait.
    deadlines.import = std::chrono::seconds(1);
    package.setDeadlines(deadlines);
    EXPECT_FALSE(awaitResult(package.install(), 20000));
    EXPECT_TRUE(log().endsWith(QStringLiteral("[engine] the unpacked engine will not import mlx_audio.server:\n"
                                              "python did not finish within 1 s\n")))
        << log().toStdString();
    EXPECT_EQ(engine.read(QStringLiteral("mlx-venv/bin/python")), "the former engine");
    const pid_t check = home.read(QStringLiteral("check-pid")).trimmed().toInt();
    ASSERT_GT(check, 0);
    // Signal 0 only probes the process; a nonzero return is taken to mean it no longer exists.
    EXPECT_NE(::kill(check, 0), 0) << "the hanging check was ended";
}

// The set-up is ended (a quit, onboarding closed) while the archive is still
// on its way from the first base: the end fetches from no other base, and
// nothing is left to grow in the staging folder.
TEST_F(EnginePackageTest, EndingAnInstallWhileTheArchiveIsFetchedFetchesNothingMore) {
    // 4 << 20 is 4194304 bytes, large enough that a fetch from the good base would visibly write
    // into staging.
    archive = QByteArray(4 << 20, 'a');
    // The slow base answers only after 60 s, far beyond any wait here, so the fetch is still
    // running when the package is destroyed.
    server.on("GET", "/slow/mlx-venv.tar.gz", [](const LoopbackHttpServer::Request&) {
        Response late = Response::bytes("late", "application/gzip");
        late.delayMs = 60000;
        return late;
    });
    auto package =
        std::make_unique<EnginePackage>(into, QList<QUrl>{base(QStringLiteral("slow")), base(QStringLiteral("good"))});
    const QFuture<bool> installed = package->install();
    // Waits until the first base has been asked, proving the fetch is under way.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests().size() == 1; }, 5000)) << "the fetch never asked";
    const QString staging = engine.file(QLatin1String(EnginePackage::kStagingName));
    ASSERT_TRUE(QFileInfo(staging).isDir());

    package.reset();
    ASSERT_TRUE(installed.isFinished());
    EXPECT_FALSE(installed.result());
    // A fetch from the next base would ask at once and write its answer here.
    EXPECT_FALSE(QTest::qWaitFor([&] { return !tree(staging).isEmpty(); }, 1000))
        << "the staging folder holds " << tree(staging).join(QStringLiteral(", ")).toStdString();
    EXPECT_EQ(server.requests().size(), 1) << "the end fetched " << server.requests().last().path.toStdString();
}

// swapIn with an absent source fails with a message and keeps the former target; a present source
// replaces the target and no other folder remains.
TEST(EnginePackageSwapTest, FailedMoveKeepsTheFormerEnvironment) {
    TempFolder engine;
    engine.write(QStringLiteral("mlx-venv/bin/python"), "former");
    QString error;
    EXPECT_FALSE(
        EnginePackage::swapIn(engine.file(QStringLiteral("absent")), engine.file(QStringLiteral("mlx-venv")), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(engine.read(QStringLiteral("mlx-venv/bin/python")), "former");

    engine.write(QStringLiteral("new/bin/python"), "new");
    EXPECT_TRUE(
        EnginePackage::swapIn(engine.file(QStringLiteral("new")), engine.file(QStringLiteral("mlx-venv")), &error));
    EXPECT_EQ(engine.read(QStringLiteral("mlx-venv/bin/python")), "new");
    EXPECT_EQ(QDir(engine.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList({QStringLiteral("mlx-venv")}));
}

class RelocateTest : public testing::Test {
protected:
    // Pads marker with '#' to exactly size bytes; size must be at least the marker's length.
    QByteArray sized(qint64 size, const QByteArray& marker) const {
        return marker + QByteArray(size - marker.size(), '#');
    }
    // The expected text after relocation: both the placeholder and the build path become the
    // target path.
    QByteArray moved(QByteArray text) const {
        return text.replace(EnginePackage::kPlaceholder, path.toUtf8())
            .replace(EnginePackage::kBuildPath, path.toUtf8());
    }
    TempFolder env;
    const QString path = QStringLiteral("/home/u/.local/share/Quorvane/mlx-venv");
};

// A file of exactly kMaxRelocatedBytes is rewritten while one byte more is left alone. Empty
// files, files with non-text bytes, hidden names, files in subfolders and symbolic links are
// skipped. A file with nothing to replace is not rewritten, as its unchanged modification time
// shows.
TEST_F(RelocateTest, RewritesSmallTextFilesInBinAndKeepsOnlyTheirOwnersRights) {
    const QByteArray placeholder = EnginePackage::kPlaceholder;
    const QByteArray limit = sized(EnginePackage::kMaxRelocatedBytes, placeholder);
    const QByteArray over = sized(EnginePackage::kMaxRelocatedBytes + 1, placeholder);
    const QByteArray build = QByteArray("#!") + EnginePackage::kBuildPath + "/bin/python\n";
    const QByteArray binary = placeholder + QByteArray("\xff\xfe\x00", 3);
    env.write(QStringLiteral("bin/limit"), limit);
    env.write(QStringLiteral("bin/over"), over);
    env.write(QStringLiteral("bin/empty"), {});
    const QString script = env.write(QStringLiteral("bin/activate"), build);
    // The group execute bit set here must be gone after the rewrite, leaving only the owner's
    // rights.
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeGroup);
    env.write(QStringLiteral("bin/compiled"), binary);
    env.write(QStringLiteral("bin/.hidden"), placeholder);
    env.write(QStringLiteral("bin/sub/deeper"), placeholder);
    const QString plain = env.write(QStringLiteral("bin/plain"), "nothing to move");
    // A relative link beside its target; it must stay a link, not be replaced by a rewritten copy.
    QFile::link(QStringLiteral("limit"), env.file(QStringLiteral("bin/link")));
    const QDateTime plainDate = QFileInfo(plain).lastModified();

    EnginePackage::relocate(env.path(), path);

    EXPECT_EQ(env.read(QStringLiteral("bin/limit")), moved(limit));
    EXPECT_EQ(env.read(QStringLiteral("bin/over")), over);
    EXPECT_EQ(env.read(QStringLiteral("bin/empty")), QByteArray());
    EXPECT_EQ(env.read(QStringLiteral("bin/activate")), moved(build));
    EXPECT_EQ(QFile::permissions(script), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser
                                              | QFile::WriteUser | QFile::ExeUser);
    EXPECT_EQ(env.read(QStringLiteral("bin/compiled")), binary);
    EXPECT_EQ(env.read(QStringLiteral("bin/.hidden")), placeholder);
    EXPECT_EQ(env.read(QStringLiteral("bin/sub/deeper")), placeholder);
    EXPECT_TRUE(QFileInfo(env.file(QStringLiteral("bin/link"))).isSymLink());
    EXPECT_EQ(QFileInfo(plain).lastModified(), plainDate);
}

// A missing pyvenv.cfg is tolerated and not created, while bin files are still rewritten; a
// present one has its build path replaced.
TEST_F(RelocateTest, PyvenvCfgIsAlwaysRewrittenAndMayBeMissing) {
    env.write(QStringLiteral("bin/python3.11"), EnginePackage::kPlaceholder);
    EnginePackage::relocate(env.path(), path);
    EXPECT_FALSE(QFileInfo::exists(env.file(QStringLiteral("pyvenv.cfg"))));
    EXPECT_EQ(env.read(QStringLiteral("bin/python3.11")), path.toUtf8());

    env.write(QStringLiteral("pyvenv.cfg"),
              QByteArray("home = /usr/bin\nprefix = ") + EnginePackage::kBuildPath + "\n");
    EnginePackage::relocate(env.path(), path);
    EXPECT_EQ(env.read(QStringLiteral("pyvenv.cfg")), "home = /usr/bin\nprefix = " + path.toUtf8() + "\n");
}

// Four entries of 1 << 30 bytes total exactly 4 GiB and pass; one more byte is refused, so the
// limit includes 4 GiB itself.
TEST(ArchiveListingTest, JudgesSizesAndUnreadableLines) {
    const QByteArray line = "-rw-r--r-- 0/0 %1 2026-12-09 12:00 mlx-venv/lib/part%2\n";
    QByteArray listing;
    for (int i = 0; i < 4; ++i)
        listing += QString::fromLatin1(line).arg(qint64{1} << 30).arg(i).toLatin1();
    EXPECT_EQ(ArchiveListing::refusal(listing), std::nullopt);
    EXPECT_EQ(ArchiveListing::refusal(listing + QString::fromLatin1(line).arg(1).arg(9).toLatin1()),
              QStringLiteral("unpacked size over 4 GiB"));
    // Unparsable lines and an empty listing are both refused.
    EXPECT_TRUE(ArchiveListing::refusal("garbage\n").has_value());
    EXPECT_TRUE(ArchiveListing::refusal("").has_value());
    // Link entries with " -> " and names holding a space parse and pass.
    EXPECT_EQ(ArchiveListing::refusal("lrwxrwxrwx 0/0 0 2026-12-09 12:00 mlx-venv/lib64 -> lib\n"
                                      "drwxr-xr-x 0/0 0 2026-12-09 12:00 mlx-venv/a b/\n"),
              std::nullopt);
}

} // namespace
