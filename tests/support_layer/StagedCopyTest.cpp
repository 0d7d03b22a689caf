// Two programs writing one file, and what writes that were killed leave: every
// write goes whole through a staged copy of its own, and a sweep at launch
// removes only the copies whose writers are gone.
#include "support/ChildRole.h"
#include "support/DurableFile.h"
#include "support/FullFileSystem.h"
#include "support/StoreFile.h"
#include "support/TempFolder.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <atomic>
#include <optional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <csignal>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// What one write of the file holds: the line naming the writer and its round,
// repeated to `kLines` lines, so a read that mixes two writes or stops short
// of one does not match what its first line names.
constexpr qsizetype kLines = 96 * 1024;

QByteArray lineOf(int writer, int round) {
    return QStringLiteral("writer %1 round %2 %3\n")
        .arg(writer, 2)
        .arg(round, 4)
        .arg(QString(32, QLatin1Char('.')))
        .toUtf8();
}

// Room for the file and two copies being written.
constexpr qint64 kMemorySize = 256 * 1024 * 1024;

QByteArray contentsOf(int writer, int round) { return lineOf(writer, round).repeated(kLines); }

// Whether `read` is whole: the contents its first line names.
bool isWhole(const QByteArray& read) {
    const qsizetype end = read.indexOf('\n');
    return end > 0 && read == read.left(end + 1).repeated(kLines);
}

// The staged copies of "history.json" in `folder`, new and old.
// Whether a writer holds the lock of the staged copy at `path`.
bool lockHeld(const QString& path) {
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    const bool held = ::flock(descriptor, LOCK_SH | LOCK_NB) != 0;
    ::close(descriptor);
    return held;
}

QStringList stagedCopies(const QString& folder) {
    return QDir(folder).entryList({QStringLiteral(".history.json.quorvane-save*")},
                                  QDir::Files | QDir::Hidden | QDir::System);
}

// A writer in another program: writes the file at QV_TEST_WRITTEN_FILE
// again and again until it is ended.
const bool kWriterRole = ChildRole::add(QStringLiteral("staged-copy-writer"), [] {
    const QString path = qEnvironmentVariable("QV_TEST_WRITTEN_FILE");
    for (int round = 0;; ++round) {
        if (DurableFile::write(path, contentsOf(9, round)))
            return 1;
    }
});

TEST(StagedCopyTest, TwoWritersOfOneFileNeverTearIt) {
    constexpr int kWriters = 2;
    constexpr int kRounds = 100;
    TempFolder folder;
    // In memory a write takes no longer than a read, so a reader catches a
    // torn file most often; without root, on the temporary folder's disk.
    std::optional<FullFileSystem> memory;
    if (::geteuid() == 0) {
        memory.emplace(folder.path(), kMemorySize);
        ASSERT_TRUE(memory->failure().isEmpty()) << memory->failure().toStdString();
    }
    const QString path = folder.write(QStringLiteral("history.json"), contentsOf(0, 0));

    std::atomic<int> writing = kWriters;
    std::atomic<int> failedWrites = 0;
    std::vector<std::thread> writers;
    for (int writer = 1; writer <= kWriters; ++writer)
        writers.emplace_back([&, writer] {
            // Each writer is a store of its own, as two programs would have.
            StoreFile file(path);
            for (int round = 1; round <= kRounds; ++round)
                if (!file.write(contentsOf(writer, round)))
                    ++failedWrites;
            --writing;
        });
    int reads = 0;
    int torn = 0;
    QByteArray firstTorn;
    while (writing > 0) {
        const QByteArray read = fileBytes(path);
        ++reads;
        if (!isWhole(read)) {
            if (torn++ == 0)
                firstTorn = read.left(40) + "… (" + QByteArray::number(read.size()) + " bytes)";
        }
    }
    for (std::thread& writer : writers)
        writer.join();

    EXPECT_EQ(torn, 0) << torn << " of " << reads << " reads were torn, the first: " << firstTorn.constData();
    EXPECT_EQ(failedWrites.load(), 0) << "writes answered that they failed";
    EXPECT_TRUE(isWhole(fileBytes(path)));
    EXPECT_EQ(stagedCopies(folder.path()), QStringList());
}

TEST(StagedCopyTest, ALaunchSweepsTheCopyOfAWriterThatIsGoneButNotOneStillBeingWritten) {
    TempFolder folder;
    const QString path = folder.write(QStringLiteral("history.json"), contentsOf(0, 0));
    QProcess writer;
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("QV_TEST_WRITTEN_FILE"), path);
    ChildRole::start(writer, QStringLiteral("staged-copy-writer"), environment);
    ASSERT_TRUE(writer.waitForStarted(10000));

    // The writer stopped in the middle of a write: its copy is there, its lock
    // held. Stopped between making its copy and locking it, it is let go on:
    // a sweep may take such a copy, and the writer makes another.
    QStringList held;
    const QDeadlineTimer deadline(20000);
    while (held.isEmpty() && !deadline.hasExpired() && writer.state() == QProcess::Running) {
        if (stagedCopies(folder.path()).isEmpty()) {
            QThread::usleep(200);
            continue;
        }
        ::kill(pid_t(writer.processId()), SIGSTOP);
        held = stagedCopies(folder.path());
        if (held.size() == 1 && !lockHeld(folder.file(held.first())))
            held.clear();
        if (held.isEmpty())
            ::kill(pid_t(writer.processId()), SIGCONT);
    }
    ASSERT_EQ(held.size(), 1) << "the writer was never caught in the middle of a write: "
                              << writer.readAll().toStdString();
    EXPECT_TRUE(held.first().contains(
        QRegularExpression(QStringLiteral("^\\.history\\.json\\.quorvane-save-[A-Za-z0-9]{12}$"))))
        << held.first().toStdString();

    StoreFile launched(path);
    (void)launched.readJson();
    EXPECT_EQ(stagedCopies(folder.path()), held) << "a launch took the copy of a write still under way";

    // Ended in the middle of its write: the copy is a leftover now.
    writer.kill();
    ASSERT_TRUE(writer.waitForFinished(10000));
    EXPECT_EQ(stagedCopies(folder.path()), held);
    StoreFile relaunched(path);
    (void)relaunched.readJson();
    EXPECT_EQ(stagedCopies(folder.path()), QStringList());
    EXPECT_TRUE(isWhole(fileBytes(path)));
}

TEST(StagedCopyTest, LoadingSweepsOnlyWhatInterruptedWritesOfThisFileLeft) {
    TempFolder folder;
    folder.write("dictionary.json", "[]");
    // What writes killed before their rename leave: a staged copy of the
    // write's own, and the single staged copy and its temporary file of
    // earlier versions.
    folder.write(".dictionary.json.quorvane-save-Ab3dE5gH9jK1", "[{\"word\":\"half");
    folder.write(".dictionary.json.quorvane-save", "[{\"word\":\"half");
    folder.write(".dictionary.json.quorvane-save.iuDHZW", "");
    // A link at a staged copy's name goes; what it names stays.
    folder.write("notes.txt", "the user's");
    ASSERT_TRUE(QFile::link(folder.file("notes.txt"), folder.file(".dictionary.json.quorvane-save-LinkLinkLink")));
    // The user's own files and other programs' files are not ours to remove,
    // six-letter and twelve-letter suffixes included.
    const QStringList others = {"dictionary.json.backup",
                                "dictionary.json.BACKUP",
                                "dictionary.json.iuDHZW",
                                "dictionary.json.unreadable-20260301T120000Z",
                                "dictionary.json.bak",
                                ".dictionary.json.quorvane-save.abc12x",
                                ".history.json.quorvane-save",
                                ".history.json.quorvane-save-Ab3dE5gH9jK1",
                                ".dictionary.json.quorvane-saved",
                                ".dictionary.json.quorvane-save-Ab3dE5gH9jK",
                                ".dictionary.json.quorvane-save-Ab3dE5gH9jK12",
                                ".dictionary.json.quorvane-save-Ab3dE5gH9j_1",
                                ".dictionary.json.quorvane-save.Ab3dE5gH9jK1",
                                "dictionary.json.quorvane-save",
                                "dictionary.json.quorvane-save-Ab3dE5gH9jK1"};
    for (const QString& name : others)
        folder.write(name, "keep");

    StoreFile file(folder.file("dictionary.json"));
    EXPECT_TRUE(file.readJson().has_value());
    QStringList expected = others;
    expected << "dictionary.json"
             << "notes.txt";
    expected.sort();
    QStringList left = QDir(folder.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    left.sort();
    EXPECT_EQ(left, expected);
    EXPECT_EQ(folder.read("dictionary.json.backup"), QByteArray("keep"));
    EXPECT_EQ(folder.read("notes.txt"), QByteArray("the user's"));
}

} // namespace
