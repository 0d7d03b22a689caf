// What a full disk and a read-only folder do to the program's files: a write
// that cannot finish leaves the file it would replace byte for byte and
// nothing beside it, the program goes on, and the user is told once per cause;
// what could not be written is written once there is room again, at the
// latest when the program quits.
#include "support/DataProblems.h"
#include "support/Defaults.h"
#include "support/DurableFile.h"
#include "support/FullFileSystem.h"
#include "support/QtPrinting.h"
#include "support/StoreFile.h"
#include "support/TempFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <chrono>

namespace {

constexpr qint64 kPage = FullFileSystem::kPage;
// A retry interval short enough to watch several tries.
constexpr std::chrono::milliseconds kQuickRetry{50};
// Far beyond what a quit's writes on a small disk take.
constexpr std::chrono::seconds kQuitWait{5};

// The folder's file names, sorted.
QStringList names(const QString& folder) {
    QStringList all = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    all.sort();
    return all;
}

// Succeeds when the file at `path` holds `expected`, byte for byte.
testing::AssertionResult holds(const QString& path, const QByteArray& expected) {
    const QByteArray now = fileBytes(path);
    if (now == expected)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << QFileInfo(path).fileName().toStdString() << " holds " << now.size()
                                       << " bytes (\"" << now.left(40).toStdString() << "\"), not its "
                                       << expected.size() << " (\"" << expected.left(40).toStdString() << "\")";
}

// A history of `entries` records as the store writes it.
QByteArray historyOf(int entries) {
    QStringList records;
    for (int i = 0; i < entries; ++i)
        records << QStringLiteral(R"({"id":"%1","text":"entry %1"})").arg(i);
    return (QLatin1Char('[') + records.join(QLatin1Char(',')) + QLatin1Char(']')).toUtf8();
}

// The sentences told so far, after the turn that tells them.
QStringList toldSentences(QSignalSpy& told) {
    QCoreApplication::processEvents();
    QStringList sentences;
    for (const QList<QVariant>& signal : told)
        sentences << signal.at(0).toString();
    return sentences;
}

class FullDiskTest : public testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0)
            GTEST_SKIP() << "mounting a small file system needs root (CI runs as root)";
        ASSERT_TRUE(disk.failure().isEmpty()) << disk.failure().toStdString();
    }

    TempFolder folder;
    const QString root = folder.mkdir(QStringLiteral("disk"));
    FullFileSystem disk{root};
};

TEST_F(FullDiskTest, AWriteThatCannotFinishLeavesTheOldFileByteForByteAndNothingBeside) {
    const QByteArray old = historyOf(40);
    const QString path = folder.write(QStringLiteral("disk/history.json"), old);

    // No room, one page and three pages: the new contents are cut at each.
    for (const qint64 room : {qint64(0), kPage, 3 * kPage}) {
        SCOPED_TRACE(room);
        ASSERT_TRUE(disk.leaveFree(room)) << disk.freeBytes() << " bytes free";
        const std::optional<WriteFailure> failure = DurableFile::write(path, QByteArray(room + 5000, 'n'));
        ASSERT_TRUE(failure) << "a write larger than the room left answered that it was written";
        EXPECT_EQ(failure->reason, WriteFailure::Reason::DiskFull) << failure->describe().toStdString();
        EXPECT_TRUE(holds(path, old));
        EXPECT_EQ(names(root), QStringList({"filler", "history.json"}));
    }

    disk.makeRoom();
    ASSERT_TRUE(disk.setReadOnly(true));
    const std::optional<WriteFailure> readOnly = DurableFile::write(path, "[]");
    ASSERT_TRUE(readOnly);
    EXPECT_EQ(readOnly->reason, WriteFailure::Reason::ReadOnly) << readOnly->describe().toStdString();
    EXPECT_TRUE(holds(path, old));

    ASSERT_TRUE(disk.setReadOnly(false));
    EXPECT_FALSE(DurableFile::write(path, "[]"));
    EXPECT_TRUE(holds(path, "[]"));
    EXPECT_EQ(names(root), QStringList{"history.json"});
}

TEST_F(FullDiskTest, AStoreAndTheSettingsKeepTheirFilesAndTheUserHearsOncePerCause) {
    DataProblems problems;
    QSignalSpy told(&problems, &DataProblems::told);
    const QByteArray history = historyOf(40);
    const QByteArray settings = R"({"historyKeepDays":7})";
    const QString historyPath = folder.write(QStringLiteral("disk/history.json"), history);
    const QString settingsPath = folder.write(QStringLiteral("disk/config/defaults.json"), settings);
    StoreFile file(historyPath, QStringLiteral("dictation history"));
    Defaults defaults(settingsPath);
    ASSERT_TRUE(disk.leaveFree(0));

    // Take after take fails for the same reason, on the file's thread and on the caller's.
    for (int take = 0; take < 3; ++take) {
        file.writeSoon([] { return historyOf(41); });
        file.finishWrites();
        EXPECT_FALSE(file.write(historyOf(42)));
    }
    // A page is room for a lock or a small file, not for settings this long.
    ASSERT_TRUE(disk.leaveFree(kPage));
    const QString name(2 * kPage, QLatin1Char('n'));
    defaults.set(QStringLiteral("userName"), name);
    defaults.finishWrites();
    EXPECT_TRUE(holds(historyPath, history));
    EXPECT_TRUE(holds(settingsPath, settings));
    EXPECT_EQ(names(root), QStringList({"filler", "history.json"}));
    EXPECT_EQ(names(root + QStringLiteral("/config")), QStringList{"defaults.json"});
    EXPECT_EQ(defaults.string(QStringLiteral("userName")), name) << "the program goes on";
    EXPECT_EQ(toldSentences(told),
              QStringList({QStringLiteral("Quorvane could not save your dictation history: the disk is full."),
                           QStringLiteral("Quorvane could not save your dictation history and your settings: the "
                                          "disk is full.")}));

    // With room again the history is saved; a disk that fills up later is told anew.
    disk.makeRoom();
    EXPECT_TRUE(file.write(historyOf(41)));
    ASSERT_TRUE(disk.leaveFree(0));
    EXPECT_FALSE(file.write(historyOf(42)));
    EXPECT_TRUE(holds(historyPath, historyOf(41)));
    EXPECT_EQ(toldSentences(told).size(), 3) << "a disk full again after a saved write was not told";
}

TEST_F(FullDiskTest, AFailedWriteIsTriedAgainWhileTheDiskIsFullAndSavedOnceThereIsRoom) {
    DataProblems problems;
    QSignalSpy told(&problems, &DataProblems::told);
    const QByteArray old = historyOf(40);
    const QString path = folder.write(QStringLiteral("disk/history.json"), old);
    StoreFile file(path, QStringLiteral("dictation history"), kQuickRetry);
    ASSERT_TRUE(disk.leaveFree(0));

    file.writeSoon([] { return historyOf(41); });
    file.finishWrites();
    // Tried again and again while the disk stays full: told once, the file as it was.
    QTest::qWait(int(10 * kQuickRetry.count()));
    EXPECT_TRUE(holds(path, old));
    EXPECT_EQ(toldSentences(told).size(), 1);
    ASSERT_EQ(problems.current().size(), 1);

    // Room again: the next try saves it without another change, and the cause ends.
    disk.makeRoom();
    EXPECT_TRUE(QTest::qWaitFor([&] { return fileBytes(path) == historyOf(41); }, 10000))
        << "the history was not written once there was room";
    EXPECT_TRUE(QTest::qWaitFor([&] { return problems.current().isEmpty(); }, 1000));
    EXPECT_EQ(names(root), QStringList{"history.json"});
}

TEST_F(FullDiskTest, TheQuitWritesWhatFailedBeforeOnceThereIsRoom) {
    DataProblems problems;
    const QString dictionaryPath = folder.write(QStringLiteral("disk/dictionary.json"), "[]");
    const QString historyPath = folder.write(QStringLiteral("disk/history.json"), "[]");
    // Tried again only after the quit has come.
    StoreFile dictionary(dictionaryPath, QStringLiteral("dictionary"));
    StoreFile history(historyPath, QStringLiteral("dictation history"));
    const QByteArray words = R"([{"canonical":"Jaxon"}])";
    ASSERT_TRUE(disk.leaveFree(0));
    EXPECT_FALSE(dictionary.write(words));
    history.writeSoon([] { return historyOf(3); });
    history.finishWrites();
    EXPECT_EQ(problems.current().size(), 2);

    // A quit while the disk is still full is over as soon as its tries fail.
    EXPECT_TRUE(StoreFile::finishAll(std::chrono::steady_clock::now() + kQuitWait));
    EXPECT_TRUE(holds(dictionaryPath, "[]"));
    EXPECT_TRUE(holds(historyPath, "[]"));

    disk.makeRoom();
    EXPECT_TRUE(StoreFile::finishAll(std::chrono::steady_clock::now() + kQuitWait));
    EXPECT_TRUE(holds(dictionaryPath, words));
    EXPECT_TRUE(holds(historyPath, historyOf(3)));
    EXPECT_TRUE(problems.current().isEmpty());
    EXPECT_EQ(names(root), QStringList({"dictionary.json", "history.json"}));
}

// Without root: the damaged files are set aside by their first write.
TEST(DataProblemsTest, AnUnreadableFileSetAsideIsToldWithWhereItWasKept) {
    TempFolder folder;
    DataProblems problems;
    QSignalSpy told(&problems, &DataProblems::told);
    const QByteArray damagedHistory = R"([{"id":)";
    const QByteArray damagedSettings = R"({"appearance":"da)";
    StoreFile file(folder.write(QStringLiteral("history.json"), damagedHistory), QStringLiteral("dictation history"));
    Defaults defaults(folder.write(QStringLiteral("config/defaults.json"), damagedSettings));
    EXPECT_FALSE(file.readJson());
    ASSERT_TRUE(file.write("[]"));
    defaults.set(QStringLiteral("appearance"), QStringLiteral("light"));
    defaults.finishWrites();

    const QStringList sentences = toldSentences(told);
    ASSERT_EQ(sentences.size(), 2) << sentences.join(QLatin1Char('\n')).toStdString();
    const QRegularExpression keptAs(QStringLiteral("^Your (.+) file could not be read and was kept as (.+)\\.$"));
    const QByteArray damaged[] = {damagedHistory, damagedSettings};
    const QString data[] = {QStringLiteral("dictation history"), QStringLiteral("settings")};
    for (int i = 0; i < 2; ++i) {
        const QRegularExpressionMatch told = keptAs.match(sentences[i]);
        ASSERT_TRUE(told.hasMatch()) << sentences[i].toStdString();
        EXPECT_EQ(told.captured(1).toStdString(), data[i].toStdString());
        EXPECT_TRUE(holds(told.captured(2), damaged[i])) << "the place told does not hold the damaged file";
    }
    EXPECT_EQ(problems.current().size(), 2) << "a file set aside stays on the list";
}

} // namespace
