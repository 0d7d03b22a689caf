/*
 * Tests ModelDownload, which fills a model folder from an ordered list of bases, and
 * ModelDownloader, which fetches a single file into a temporary part. A download is given a
 * folder, a table of names and exact sizes, and bases (loopback HTTP servers, local folders, or
 * invalid URLs). It skips files already the right size, tries each missing file at every base in
 * turn, rejects bodies of the wrong size, sweeps old parts and reports monotonic progress. The
 * cancellation tests end a download while a copy blocks on a stalled source, then let the source
 * answer and check that the late copy changes nothing.
 */
#include "engine/ModelDownload.h"
#include "engine/ModelDownloader.h"
#include "engine/ModelTable.h"
#include "support/Await.h"
#include "support/LoopbackHttpServer.h"
#include "support/ScopedEnvironment.h"
#include "support/StalledSource.h"
#include "support/TempFolder.h"
#include "support/WorkerPool.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTimer>
#include <QUrl>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

using namespace std::chrono_literals;

using Response = LoopbackHttpServer::Response;

// A small injected table: three files, one in a subfolder.
const ModelFiles kFiles = {
    {QStringLiteral("config.json"), 10},
    {QStringLiteral("en-us/mdef"), 300},
    {QStringLiteral("weights.bin"), 5000},
};

// The body is always exactly the table size; the fill byte shows which source wrote a file.
QByteArray body(const ModelFile& file, char fill = 'x') { return QByteArray(file.size, fill); }

QString modelPath(const QString& name) {
    return QStringLiteral("/") + QLatin1String(ModelTable::kModelName) + QStringLiteral("/") + name;
}

// A download base: serves the bodies it is given under the model folder,
// answers 404 for the rest and records which files were asked for.
class Base {
public:
    Base() {
        // The path is recorded before the lookup, so asked also lists requests that were answered
        // 404.
        server.setFallback([this](const LoopbackHttpServer::Request& request) {
            asked.append(QString::fromUtf8(request.path));
            const auto it = bodies.constFind(QString::fromUtf8(request.path));
            return it == bodies.cend() ? Response::bytes("missing", "text/plain", 404)
                                       : Response::bytes(*it, "application/octet-stream");
        });
        EXPECT_TRUE(server.listen());
    }
    // Replaces any body already served for that file, which is how the tests swap in wrong sizes
    // or new contents.
    void serve(const ModelFile& file, const QByteArray& content) { bodies.insert(modelPath(file.name), content); }
    void serveAll() {
        for (const ModelFile& file : kFiles)
            serve(file, body(file));
    }
    QUrl url() const { return server.url(); }

    LoopbackHttpServer server;
    QHash<QString, QByteArray> bodies;
    QStringList asked;
};

// The fetched files and parts of files a download left under `folder`.
QStringList leftoversIn(const QString& folder) {
    QStringList found;
    // Searches recursively for files whose names begin with the downloader's temporary prefix.
    QDirIterator it(folder, {QLatin1String(ModelDownloader::kTempPrefix) + QLatin1Char('*')}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found.append(it.next());
    return found;
}

// Lets the copies on the pool end and their answers arrive.
void settleCopies() {
    // The first wait delivers queued events, waitForDone blocks until every copy on the pool has
    // ended, and the second wait delivers the answers those copies posted.
    QTest::qWait(50);
    ASSERT_TRUE(WorkerPool::instance().waitForDone(5000)) << "a copy did not end";
    QTest::qWait(50);
}

class ModelDownloadTest : public testing::Test {
protected:
    // Each call builds a new ModelDownload and so starts with no state of its own. Every progress
    // value is recorded, the run gets up to 20 s, and the error and failure text are copied before
    // the download is destroyed.
    bool run(const QList<QUrl>& bases, bool force = false, const ModelFiles& files = kFiles) {
        ModelDownload download(models.path(), files, bases);
        QObject::connect(&download, &ModelDownload::progressChanged, [this](double p) { progress.append(p); });
        const bool ok = awaitResult(download.run(force), 20000);
        lastError = download.lastError();
        failure = download.failureMessage();
        return ok;
    }
    QStringList leftovers() const { return leftoversIn(models.path()); }

    TempFolder models;
    QList<double> progress;
    QString lastError;
    QString failure;
};

TEST_F(ModelDownloadTest, CompleteFilesAreNotFetchedAgain) {
    // Every file is already present at its table size, so no base is asked for anything.
    for (const ModelFile& file : kFiles)
        models.write(file.name, body(file));
    Base base;
    EXPECT_TRUE(run({base.url()}));
    EXPECT_TRUE(base.asked.isEmpty());
    ASSERT_FALSE(progress.isEmpty());
    // Progress still reaches 1.0 even though nothing was fetched.
    EXPECT_DOUBLE_EQ(progress.last(), 1.0);
    EXPECT_TRUE(ModelDownload::complete(models.path(), kFiles));
}

TEST_F(ModelDownloadTest, EmptyFolderIsFilledFromTheFirstBaseAndLeftoversAreSwept) {
    // Stale parts at the top level and in a subfolder, next to an unrelated file that must survive
    // the sweep.
    models.write(QStringLiteral("qv-model-1234"), "part");
    models.write(QStringLiteral("en-us/qv-model-5678"), "part");
    models.write(QStringLiteral("keep.txt"), "mine");
    Base base;
    base.serveAll();
    EXPECT_TRUE(run({base.url()}));
    EXPECT_TRUE(QFileInfo::exists(models.file(QStringLiteral("keep.txt"))));
    EXPECT_TRUE(ModelDownload::complete(models.path(), kFiles));
    EXPECT_EQ(models.read(QStringLiteral("en-us/mdef")), body(kFiles[1]));
    // Progress never goes backwards.
    EXPECT_TRUE(std::is_sorted(progress.cbegin(), progress.cend()));
    EXPECT_DOUBLE_EQ(progress.last(), 1.0);
    EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(ModelDownloadTest, EachFileStartsAgainAtTheFirstBase) {
    Base first;
    Base second;
    first.serve(kFiles[0], body(kFiles[0]));
    first.serve(kFiles[2], body(kFiles[2]));
    second.serveAll();
    EXPECT_TRUE(run({first.url(), second.url()}));
    // The first base is asked for every file in table order, including mdef, which it answers 404,
    // and only mdef falls through to the second base.
    EXPECT_EQ(first.asked,
              QStringList({modelPath(kFiles[0].name), modelPath(kFiles[1].name), modelPath(kFiles[2].name)}));
    EXPECT_EQ(second.asked, QStringList({modelPath(kFiles[1].name)}));
    EXPECT_TRUE(ModelDownload::complete(models.path(), kFiles));
}

TEST_F(ModelDownloadTest, AllBasesFailingEndsTheRunWithTheLastReason) {
    Base first;
    Base second;
    first.serve(kFiles[0], body(kFiles[0]));
    second.serve(kFiles[0], body(kFiles[0]));
    // config.json succeeds at the first base, and mdef fails at both, which ends the run before
    // weights.bin is tried.
    EXPECT_FALSE(run({first.url(), second.url()}));
    // The reason kept is the one from the last base tried.
    EXPECT_EQ(lastError, QStringLiteral("HTTP 404"));
    EXPECT_EQ(failure, QStringLiteral("Could not download the dictation model (HTTP 404). Check your internet "
                                      "connection and try Repair again."));
    // The completed file stays and counts as done next time; nothing retried by itself.
    EXPECT_EQ(first.asked.size(), 2);
    EXPECT_EQ(models.read(QStringLiteral("config.json")), body(kFiles[0]));
    second.serveAll();
    // The second run finds config.json complete and fetches only the rest.
    EXPECT_TRUE(run({first.url(), second.url()}));
    EXPECT_FALSE(second.asked.contains(modelPath(kFiles[0].name)));
}

TEST_F(ModelDownloadTest, WrongSizedBodiesNeverReachTheirName) {
    Base base;
    base.serveAll();
    // One byte short of the 300 bytes the table gives mdef.
    base.serve(kFiles[1], QByteArray(299, 's'));
    EXPECT_FALSE(run({base.url()}));
    EXPECT_EQ(lastError, QStringLiteral("en-us/mdef came back 299 bytes, expected 300"));
    EXPECT_FALSE(QFileInfo::exists(models.file(QStringLiteral("en-us/mdef"))));

    // A longer body is cut off just past the table size rather than read whole.
    base.serve(kFiles[1], QByteArray(1 << 20, 'l'));
    EXPECT_FALSE(run({base.url()}));
    EXPECT_EQ(lastError, QStringLiteral("en-us/mdef came back 301 bytes, expected 300"));
    EXPECT_FALSE(QFileInfo::exists(models.file(QStringLiteral("en-us/mdef"))));
    // Rejected bodies leave no parts behind.
    EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(ModelDownloadTest, OneByteShortFileIsReplacedAndForceFetchesAgain) {
    for (const ModelFile& file : kFiles)
        models.write(file.name, body(file));
    // weights.bin is one byte short (4999 of 5000).
    models.write(kFiles[2].name, QByteArray(kFiles[2].size - 1, 'x'));
    EXPECT_FALSE(ModelDownload::complete(models.path(), kFiles));
    Base base;
    base.serveAll();
    base.serve(kFiles[2], body(kFiles[2], 'n'));
    EXPECT_TRUE(run({base.url()}));
    // Only the short file is fetched; the complete ones are trusted.
    EXPECT_EQ(base.asked, QStringList({modelPath(kFiles[2].name)}));
    EXPECT_EQ(models.read(kFiles[2].name), body(kFiles[2], 'n'));

    base.serve(kFiles[0], body(kFiles[0], 'f'));
    // force fetches every file again, so asked grows from 1 to 1 + 3 = 4.
    EXPECT_TRUE(run({base.url()}, true));
    EXPECT_EQ(base.asked.size(), 1 + kFiles.size());
    EXPECT_EQ(models.read(kFiles[0].name), body(kFiles[0], 'f'));
}

TEST_F(ModelDownloadTest, AFolderInAFilesPlaceIsSetAsideAndWhatWasSetAsideGoesOnceTheFileIsBack) {
    for (const ModelFile& file : kFiles)
        models.write(file.name, body(file));
    QFile::remove(models.file(kFiles[2].name));
    // A folder now stands where weights.bin should be.
    models.write(kFiles[2].name + QStringLiteral("/inside"), "a folder where the weights were");
    // What the engine set aside of another file, and an older copy set aside.
    models.write(kFiles[0].name + QStringLiteral(".damaged"), "set aside by the engine");
    models.write(kFiles[2].name + QStringLiteral(".damaged"), "set aside before");
    Base base;
    base.serveAll();
    EXPECT_TRUE(run({base.url()})) << lastError.toStdString();
    EXPECT_EQ(models.read(kFiles[2].name), body(kFiles[2]));
    // weights.bin was fetched again, so the older .damaged copy beside it is removed.
    EXPECT_FALSE(QFileInfo::exists(models.file(kFiles[2].name + QStringLiteral(".damaged"))));
    // Only a file fetched again takes the place of what was set aside.
    EXPECT_TRUE(QFileInfo::exists(models.file(kFiles[0].name + QStringLiteral(".damaged"))));
    // Force-fetching just config.json lets its .damaged copy go as well.
    EXPECT_TRUE(run({base.url()}, true, {kFiles[0]}));
    EXPECT_FALSE(QFileInfo::exists(models.file(kFiles[0].name + QStringLiteral(".damaged"))));
}

TEST_F(ModelDownloadTest, BadBaseIsSkippedWithItsReason) {
    Base base;
    base.serveAll();
    // A base whose URL does not parse is skipped, and the next base serves every file.
    EXPECT_TRUE(run({QUrl(QStringLiteral("http://[::1")), base.url()}));
    // With no valid base left, the run fails and reports "bad URL".
    EXPECT_FALSE(run({QUrl(QStringLiteral("not a url"))}, true));
    EXPECT_EQ(lastError, QStringLiteral("bad URL"));
}

// The program's own base is its resource folder, which may sit in a folder
// such as "~/My Projects".
TEST_F(ModelDownloadTest, TheProjectBaseServesFromAResourceFolderWhosePathHoldsASpace) {
    TempFolder user;
    // The space and the '#' are in the path; a path turned into a URL without escaping would break
    // at the '#'.
    const QString resources = user.mkdir(QStringLiteral("My Projects/quorvane #2/share"));
    for (const ModelFile& file : kFiles)
        user.write(QStringLiteral("My Projects/quorvane #2/share/engine-dist/%1/%2")
                       .arg(QLatin1String(ModelTable::kModelName), file.name),
                   body(file, 's'));
    ScopedEnvironment env;
    env.set("QUORVANE_RESOURCES", QFile::encodeName(resources));
    // With the base variable unset, bases() derives its folder base from QUORVANE_RESOURCES alone.
    env.unset(ModelTable::kBaseVariable);
    EXPECT_TRUE(run(ModelTable::bases())) << lastError.toStdString();
    for (const ModelFile& file : kFiles)
        EXPECT_EQ(models.read(file.name), body(file, 's')) << file.name.toStdString();
}

TEST_F(ModelDownloadTest, FileBaseCountsACompleteReadAsSuccessAndAMissingFileAs404) {
    TempFolder distribution;
    // Only config.json and mdef exist in the folder base; weights.bin is missing.
    for (const ModelFile& file : kFiles.mid(0, 2))
        distribution.write(QLatin1String(ModelTable::kModelName) + QLatin1Char('/') + file.name, body(file, 'd'));
    const QUrl base = QUrl::fromLocalFile(distribution.path());
    EXPECT_FALSE(run({base}));
    // A missing local file is reported the same way as an HTTP 404.
    EXPECT_EQ(lastError, QStringLiteral("HTTP 404"));
    // The files read before the failure stay in place.
    EXPECT_EQ(models.read(kFiles[1].name), body(kFiles[1], 'd'));

    // A 9000-byte local file is cut off at 5001 bytes, the same size-plus-one limit used for HTTP.
    distribution.write(QLatin1String(ModelTable::kModelName) + QStringLiteral("/weights.bin"), QByteArray(9000, 'd'));
    EXPECT_FALSE(run({base}));
    EXPECT_EQ(lastError, QStringLiteral("weights.bin came back 5001 bytes, expected 5000"));
}

// A quit during the set-up ends the download while the copy of its first
// file waits on a stalled disk, and that disk answers later: nothing is
// fetched from the next base, and nothing is left in the model folder.
TEST_F(ModelDownloadTest, EndingADownloadWhileAFileIsCopiedStartsNoOtherFetch) {
    TempFolder stalled;
    // StalledSource makes a source file that holds its reader until deliver() is called.
    StalledSource disk(stalled.file(QLatin1String(ModelTable::kModelName) + QLatin1Char('/') + kFiles[0].name));
    ASSERT_TRUE(disk.made());
    TempFolder complete;
    for (const ModelFile& file : kFiles)
        complete.write(QLatin1String(ModelTable::kModelName) + QLatin1Char('/') + file.name, body(file));
    // The stalled folder base comes first, so the copy blocks on it; the complete base after it
    // must never be reached.
    auto download = std::make_unique<ModelDownload>(
        models.path(), kFiles, QList<QUrl>{QUrl::fromLocalFile(stalled.path()), QUrl::fromLocalFile(complete.path())});
    const QFuture<bool> ran = download->run(false);
    ASSERT_TRUE(disk.awaitReader(5s)) << "the copy never opened its source";
    // Wait until the copy has opened its source and created its part, so the reset below happens
    // mid-copy.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !leftovers().isEmpty(); }, 5000)) << "the copy made no part";

    // Destroying the download ends the run at once: the future is already finished, with false.
    download.reset();
    ASSERT_TRUE(ran.isFinished());
    EXPECT_FALSE(ran.result());
    // The disk answers only after the download is gone; the late copy must neither place the file
    // nor move on to the next base.
    disk.deliver(body(kFiles[0]));
    settleCopies();
    EXPECT_EQ(leftovers(), QStringList());
    EXPECT_FALSE(QFileInfo::exists(models.file(kFiles[0].name)));
}

// The same from the downloader's side: ended while its copy waits for the
// disk, it is never reached by that copy, which removes its part of the file.
TEST(ModelDownloaderTest, ADownloaderEndedWhileItsCopyWaitsIsNotReachedAndLeavesNoPart) {
    TempFolder folder;
    StalledSource disk(folder.file(QStringLiteral("stalled")));
    ASSERT_TRUE(disk.made());
    const QString into = folder.file(QStringLiteral("into"));
    int reports = 0;
    // Counts progress reports; there must be none after the downloader ends.
    auto downloader = std::make_unique<ModelDownloader>([&reports](qint64, qint64) { ++reports; });
    const QFuture<ModelDownloader::Result> fetched =
        downloader->download(QUrl::fromLocalFile(disk.path()), 5s, into, 1 << 22);
    ASSERT_TRUE(disk.awaitReader(5s)) << "the copy never opened its source";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !leftoversIn(into).isEmpty(); }, 5000)) << "the copy made no part";

    downloader.reset();
    ASSERT_TRUE(fetched.isFinished());
    // The future is answered "download cancelled" at the moment of destruction, not when the copy
    // later ends.
    EXPECT_EQ(fetched.result().error, QStringLiteral("download cancelled"));
    disk.deliver(QByteArray(4096, 'm'));
    settleCopies();
    EXPECT_EQ(reports, 0);
    EXPECT_EQ(leftoversIn(into), QStringList());
}

TEST(ModelDownloaderTest, AnswersOnceWithTheHttpStatusOrTheTransportFailure) {
    LoopbackHttpServer server;
    bool drop = false;
    server.setFallback([&drop](const auto&) {
        Response answer = Response::bytes("gone", "text/plain", 410);
        // With drop set, the server closes the connection instead of sending the 410.
        answer.drop = drop;
        return answer;
    });
    ASSERT_TRUE(server.listen());
    TempFolder folder;
    ModelDownloader downloader([](qint64, qint64) {});
    const auto future =
        downloader.download(server.url(QStringLiteral("/x")), std::chrono::seconds(5), folder.path(), 10);
    const ModelDownloader::Result result = awaitResult(future);
    EXPECT_TRUE(result.filePath.isEmpty());
    // The status is kept alongside the error text, and resultCount shows the future was answered
    // exactly once.
    EXPECT_EQ(result.status, 410);
    EXPECT_EQ(result.error, QStringLiteral("HTTP 410"));
    EXPECT_EQ(future.resultCount(), 1);
    // A failed fetch leaves no part in the folder.
    EXPECT_TRUE(QDir(folder.path()).isEmpty());

    drop = true;
    ModelDownloader second([](qint64, qint64) {});
    const ModelDownloader::Result dropped =
        awaitResult(second.download(server.url(QStringLiteral("/x")), std::chrono::seconds(5), folder.path(), 10));
    EXPECT_TRUE(dropped.filePath.isEmpty());
    // A transport failure has no HTTP status and is reported as -1, with a non-empty reason.
    EXPECT_EQ(dropped.status, -1);
    ASSERT_TRUE(dropped.error.has_value());
    EXPECT_FALSE(dropped.error->isEmpty());

    // A 200 answer that breaks off says why, not "HTTP 200".
    server.setFallback([](const auto&) {
        Response cut;
        // The header promises 10 bytes, but only 4 are sent before the connection closes.
        cut.raw = "HTTP/1.1 200 OK\r\nContent-Length: 10\r\nConnection: close\r\n\r\npart";
        return cut;
    });
    ModelDownloader third([](qint64, qint64) {});
    const ModelDownloader::Result broken =
        awaitResult(third.download(server.url(QStringLiteral("/x")), std::chrono::seconds(5), folder.path(), 10));
    EXPECT_TRUE(broken.filePath.isEmpty());
    ASSERT_TRUE(broken.error.has_value());
    EXPECT_FALSE(broken.error->contains(QStringLiteral("HTTP"))) << broken.error->toStdString();
    EXPECT_FALSE(broken.error->isEmpty());
    EXPECT_TRUE(QDir(folder.path()).isEmpty());
}

// A local model file on a slow disk: the source is a pipe whose writer sends
// the bytes only once the GUI thread has turned while the copy waits (or,
// should it never turn, after a few seconds, so that the test ends).
TEST(ModelDownloaderTest, ALocalFileIsCopiedWhileTheGuiThreadRuns) {
    TempFolder folder;
    const QString pipe = folder.file(QStringLiteral("slow-disk"));
    // A FIFO stands in for the slow disk: opening it for writing blocks until the copy opens it
    // for reading.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QByteArray bytes(4096, 'm');
    std::atomic<bool> turned{false};
    std::thread disk([&] {
        QFile writer(pipe);
        if (!writer.open(QIODevice::WriteOnly))
            return;
        // The writer waits until the timer has fired during the copy, or gives up after 100 × 50
        // ms = 5 s.
        for (int wait = 0; wait < 100 && !turned; ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        writer.write(bytes);
    });
    ModelDownloader downloader([](qint64, qint64) {});
    const auto future = downloader.download(QUrl::fromLocalFile(pipe), std::chrono::seconds(5),
                                            folder.file(QStringLiteral("into")), 5000);
    QTimer turn;
    // Every 10 ms the timer marks that the GUI thread's event loop ran while the copy was
    // unfinished; once set, it stays set.
    QObject::connect(&turn, &QTimer::timeout, [&] { turned = !future.isFinished() || turned; });
    turn.start(10);
    const ModelDownloader::Result result = awaitResult(future);
    disk.join();
    // If this is false, the copy blocked the GUI thread until the writer's 5 s fallback.
    EXPECT_TRUE(turned);
    ASSERT_FALSE(result.filePath.isEmpty());
    QFile copy(result.filePath);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), bytes);
}

} // namespace
