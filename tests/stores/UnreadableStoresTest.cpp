// Files that are there but cannot be read (another account's, after a run
// under sudo; a folder in a file's place): the settings and the stores start
// empty and take changes in memory, the user is told which file and why, and
// the file is never written over nor moved aside.
#include "stores/DictionaryStore.h"
#include "stores/HistoryStore.h"
#include "stores/StatsStore.h"
#include "support/ChildRole.h"
#include "support/DataProblems.h"
#include "support/Defaults.h"
#include "support/FileModes.h"
#include "support/QtPrinting.h"
#include "support/RecordingWordBoost.h"
#include "support/TempFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cstdio>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The "nobody" account's ids, standing for the user whose files root left behind.
constexpr uid_t kUser = 65534;

// Each call makes an entry with a fresh id and the current UTC time, leaving the last three fields
// empty, so the two records made in the second test never share an id.
HistoryEntry entry(const QString& text) {
    return HistoryEntry{
        QUuid::createUuid(), QDateTime::currentDateTimeUtc(), QStringLiteral("Editor"), text, {}, {}, {}};
}

// The exact sentence the tests expect to be told, with the kind of data, the full path and the
// reason filled in; the tests compare whole sentences, so the told wording and this one must match
// word for word.
QString notRead(const QString& data, const QString& path, const QString& why) {
    return QStringLiteral("Quorvane could not read your %1 (%2): %3. Your changes are kept until Quorvane quits, but "
                          "not saved.")
        .arg(data, path, why);
}

// The folder's entries, sorted.
QStringList names(const QString& folder) {
    // Hidden and System are included so that any entry left beside the data files shows up in the
    // comparisons, dotted or special; sorting makes a listing independent of directory order.
    QStringList all = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    all.sort();
    return all;
}

// The user's settings and history with the program of the first run: it
// changes a setting, records a take and counts it, and prints what it was
// told. 0 when the changes were taken in memory.
const bool kUserRole = ChildRole::add(QStringLiteral("unreadable-stores-user"), [] {
    // The child knows the data folder only from the environment the parent passes through
    // ChildRole::start, since it shares no memory with the test.
    const QString data = qEnvironmentVariable("QV_TEST_STORE_FOLDER");
    // What the user is told is printed, because the parent can only see it in the child's merged
    // output, where it counts the "said to the user: " lines.
    DataProblems problems;
    QObject::connect(&problems, &DataProblems::told,
                     [](const QString& sentence) { std::printf("said to the user: %s\n", qPrintable(sentence)); });
    Defaults defaults(data + QStringLiteral("/defaults.json"));
    HistoryStore history(data, defaults);
    StatsStore stats(data);
    // Each of the three stores gets one change, so each has something it would write.
    defaults.set(QStringLiteral("userName"), QStringLiteral("Ada"));
    history.record(entry(QStringLiteral("Words of this run")));
    stats.count(QStringLiteral("Words of this run"), 16000);
    // The finishWrites calls let pending writes end before the parent inspects the files; the
    // event loop is turned once so signals posted to it arrive, and stdout is flushed so every
    // printed line reaches the parent before the role returns.
    defaults.finishWrites();
    history.finishWrites();
    stats.finishWrites();
    QCoreApplication::processEvents();
    std::fflush(stdout);
    // The role passes only if all three changes are still seen in memory: the name, one history
    // entry and one counted dictation; otherwise it returns 3.
    const bool inMemory = defaults.string(QStringLiteral("userName")) == QStringLiteral("Ada")
                          && history.entries().size() == 1 && stats.totals().dictations == 1;
    return inMemory ? 0 : 3;
});

// The child, not this process, opens the stores, so that as root the files can belong to a
// different account from the one reading them.
TEST(UnreadableStoresTest, AnotherAccountsSettingsAndHistoryAreNeitherReplacedNorMoved) {
    TempFolder home;
    const QString data = home.mkdir(QStringLiteral("data"));
    const QString settingsPath = home.write(QStringLiteral("data/defaults.json"),
                                            R"({"userName":"Grace","onboardingDone":true,"trustedPhones":["phone"]})");
    const QString historyPath =
        home.write(QStringLiteral("data/history.json"),
                   R"([{"id":"0A1B2C3D-4E5F-6789-ABCD-EF0123456789","date":0,"app":"Editor","text":"kept words"}])");
    QProcess user;
    QString program;
    // As root the sudo case is made for real: the data folder goes to the nobody account while the
    // two files stay root's, settings 0600 and history 0000. Without root the owner's own files
    // are only stripped of every permission bit.
    if (::geteuid() == 0) {
        // Root's files, as a run under sudo leaves them, in the user's own folder.
        ASSERT_EQ(::chmod(QFile::encodeName(home.path()).constData(), 0755), 0);
        // The user runs a copy of this program where any account may: the
        // build's own folder may be closed to others.
        program = home.file(QStringLiteral("test-program"));
        ASSERT_TRUE(QFile::copy(QCoreApplication::applicationFilePath(), program));
        ASSERT_EQ(::chmod(QFile::encodeName(program).constData(), 0755), 0);
        // Only the folder is handed over, so the child can create stats.json there, as the listing
        // below expects, while both files stay root's and unreadable to it.
        ASSERT_EQ(::chown(QFile::encodeName(data).constData(), kUser, kUser), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(settingsPath).constData(), 0600), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(historyPath).constData(), 0000), 0);
        // This runs in the child before exec: supplementary groups, then the group id, then the
        // user id are dropped in that order, since after setuid the process could no longer change
        // its groups; any failure exits with 126 so the role never runs as root.
        user.setChildProcessModifier([] {
            if (::setgroups(0, nullptr) != 0 || ::setgid(kUser) != 0 || ::setuid(kUser) != 0)
                ::_exit(126);
        });
    } else {
        // Without root, files the user took every right from.
        ASSERT_EQ(::chmod(QFile::encodeName(settingsPath).constData(), 0000), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(historyPath).constData(), 0000), 0);
    }
    // The state is taken after the permission changes, so the later comparison catches only what
    // the child did.
    const FileState settings = FileState::of(settingsPath);
    const FileState history = FileState::of(historyPath);

    QProcessEnvironment environment;
    environment.insert(QStringLiteral("QV_TEST_STORE_FOLDER"), data);
    // In the non-root case `program` is empty and the child is this test program itself.
    ChildRole::start(user, QStringLiteral("unreadable-stores-user"), environment, program);
    ASSERT_TRUE(user.waitForFinished(30000));
    const QString output = QString::fromUtf8(user.readAll());
    EXPECT_EQ(user.exitStatus(), QProcess::NormalExit) << output.toStdString();
    // Besides 0 and the role's 3, a code of 126 means dropping to the other account failed, and 2
    // that the role name was not found.
    EXPECT_EQ(user.exitCode(), 0) << "the changes were not kept in memory:\n" << output.toStdString();

    EXPECT_TRUE(FileState::of(settingsPath) == settings) << "the settings were written over";
    EXPECT_TRUE(FileState::of(historyPath) == history) << "the history was written over";
    // The exact listing also shows that nothing was renamed aside or left as a temporary file
    // beside the two unreadable ones.
    EXPECT_EQ(names(data), QStringList({QStringLiteral("defaults.json"), QStringLiteral("history.json"),
                                        QStringLiteral("stats.json")}))
        << "only the totals, which had no file, are written";
    // The same reason is expected for both files in either branch, though as root the settings are
    // 0600 and the history 0000.
    const QString notAllowed = QStringLiteral("it is not allowed to read the file");
    EXPECT_TRUE(output.contains(QStringLiteral("said to the user: ")
                                + notRead(QStringLiteral("settings"), settingsPath, notAllowed)))
        << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("said to the user: ")
                                + notRead(QStringLiteral("dictation history"), historyPath, notAllowed)))
        << output.toStdString();
    // Exactly two sentences: a third would mean the totals, which had no file, were reported too,
    // or that one problem was told twice.
    EXPECT_EQ(output.count(QStringLiteral("said to the user: ")), 2) << output.toStdString();
}

// Every store here runs in this process, and a directory in each file's place makes every read and
// write fail without any permission trick.
TEST(UnreadableStoresTest, AFolderInAFilesPlaceIsLeftAsItIsAndTheUserIsToldOnce) {
    TempFolder folder;
    const QString data = folder.mkdir(QStringLiteral("data"));
    const QStringList files = {QStringLiteral("defaults.json"), QStringLiteral("history.json"),
                               QStringLiteral("stats.json"), QStringLiteral("dictionary.json")};
    // Each store's file name becomes a directory holding one file, so it cannot be opened as a
    // file, and replacing it would lose the user's contents.
    for (const QString& file : files)
        folder.write(QStringLiteral("data/") + file + QStringLiteral("/inside.txt"), "the user's");
    const QStringList before = names(data);
    DataProblems problems;
    QSignalSpy told(&problems, &DataProblems::told);
    RecordingWordBoost boost;
    {
        Defaults defaults(data + QStringLiteral("/defaults.json"));
        HistoryStore history(data, defaults);
        StatsStore stats(data);
        DictionaryStore dictionary(data, &boost);
        // Two rounds of the same changes check that each file is told once, not at every failed
        // save; history.save() returns false each time because its file cannot be written.
        for (int take = 0; take < 2; ++take) {
            defaults.set(QStringLiteral("userName"), QStringLiteral("Ada"));
            history.record(entry(QStringLiteral("Words")));
            EXPECT_FALSE(history.save());
            stats.count(QStringLiteral("Words"), 16000);
            // The same word added in both rounds leaves one dictionary entry, as checked below.
            dictionary.add(QStringLiteral("Jaxon"), {});
        }
        // finishAll waits up to five seconds for the pending writes of every store; true means
        // they all ended in time, though none could be written.
        EXPECT_TRUE(StoreFile::finishAll(std::chrono::steady_clock::now() + std::chrono::seconds(5)));
        EXPECT_EQ(history.entries().size(), 2);
        EXPECT_EQ(dictionary.entries().size(), 1);
        // DictionaryStore's static snapshot is emptied before the stores go out of scope.
        DictionaryStore::setSnapshot({});
    }
    // After the block has destroyed the stores, the folder must list the same four entries:
    // nothing was created beside them or moved.
    EXPECT_EQ(names(data), before);
    for (const QString& file : files) {
        EXPECT_TRUE(QFileInfo(data + QLatin1Char('/') + file).isDir()) << file.toStdString();
        EXPECT_EQ(folder.read(QStringLiteral("data/") + file + QStringLiteral("/inside.txt")),
                  QByteArray("the user's"));
    }
    // The event loop is turned so that any told signal still queued reaches the spy before its
    // records are read.
    QCoreApplication::processEvents();
    QStringList sentences;
    for (const QList<QVariant>& signal : told)
        sentences << signal.at(0).toString();
    const QString notAFile = QStringLiteral("something other than a file is in its place");
    // One sentence per file and no repeats, despite the two rounds of changes.
    EXPECT_EQ(
        sentences,
        QStringList({notRead(QStringLiteral("settings"), data + QStringLiteral("/defaults.json"), notAFile),
                     notRead(QStringLiteral("dictation history"), data + QStringLiteral("/history.json"), notAFile),
                     notRead(QStringLiteral("dictation totals"), data + QStringLiteral("/stats.json"), notAFile),
                     notRead(QStringLiteral("dictionary"), data + QStringLiteral("/dictionary.json"), notAFile)}));
    // The four problems stay on the current list after they are told, for as long as the program
    // runs.
    EXPECT_EQ(problems.current().size(), 4) << "what could not be read is on the list while the program runs";
}

} // namespace
