// A take made while the data folder is full: the history and the totals hold
// it in memory, the user is told, and once the disk has room again the take is
// in both files by the time the stores end, as they do at the quit.
#include "stores/HistoryStore.h"
#include "stores/StatsStore.h"
#include "support/DataProblems.h"
#include "support/Defaults.h"
#include "support/FullFileSystem.h"
#include "support/TempFolder.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Each entry gets a fresh id so two takes never collide.
HistoryEntry entry(const QString& text, const QDateTime& date) {
    return HistoryEntry{QUuid::createUuid(), date, QStringLiteral("Editor"), text, {}, {}, {}};
}

// Reads the history file from disk, in file order, so the test sees what was saved and not what
// the store holds in memory.
QStringList texts(const QString& historyPath) {
    QStringList all;
    for (const QJsonValue& each : QJsonDocument::fromJson(fileBytes(historyPath)).array())
        all << each.toObject().value(QStringLiteral("text")).toString();
    return all;
}

TEST(FullDiskStoresTest, ATakeMadeWhileTheDiskWasFullIsInBothFilesOnceThereIsRoomAndTheStoresEnd) {
    // The full disk is a small file system mounted over the data folder, which needs root.
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a small file system needs root (CI runs as root)";
    TempFolder folder;
    const QString data = folder.mkdir(QStringLiteral("data"));
    FullFileSystem disk(data);
    // An empty failure text means the mount worked; any other text explains why it did not.
    ASSERT_TRUE(disk.failure().isEmpty()) << disk.failure().toStdString();
    // Collects the problems the stores report, so the test can see that the user is told and that
    // the problems clear again.
    DataProblems problems;
    Defaults defaults(folder.file(QStringLiteral("config/defaults.json")));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QString historyPath = data + QStringLiteral("/history.json");
    const QString statsPath = data + QStringLiteral("/stats.json");
    {
        HistoryStore history(data, defaults);
        StatsStore stats(data);
        history.record(entry(QStringLiteral("Earlier words"), now.addSecs(-60)));
        stats.count(QStringLiteral("Earlier words"), 16000);
        // Waits for the pending saves, so the files hold the first take before the disk fills.
        history.finishWrites();
        stats.finishWrites();
        const QByteArray totalsBefore = fileBytes(statsPath);

        // From here on no write to the data folder can succeed.
        ASSERT_TRUE(disk.leaveFree(0));
        history.record(entry(QStringLiteral("Words said on a full disk"), now));
        stats.count(QStringLiteral("Words said on a full disk"), 32000);
        history.finishWrites();
        stats.finishWrites();
        // The failed save left the old files whole: the history still holds only the first take,
        // and the totals are the same bytes.
        EXPECT_EQ(texts(historyPath), QStringList{QStringLiteral("Earlier words")});
        EXPECT_EQ(fileBytes(statsPath), totalsBefore);
        // In memory both takes are kept despite the failed saves.
        EXPECT_EQ(history.entries().size(), 2) << "the store let go of the take";
        EXPECT_EQ(stats.totals().dictations, 2);
        // One problem from each store.
        EXPECT_EQ(problems.current().size(), 2);

        // Room comes back before the block ends, so the saves the stores make as they end can
        // succeed.
        disk.makeRoom();
    }
    // The history is written newest first.
    EXPECT_EQ(texts(historyPath),
              QStringList({QStringLiteral("Words said on a full disk"), QStringLiteral("Earlier words")}))
        << "the take is not in the history";
    const QJsonObject totals = QJsonDocument::fromJson(fileBytes(statsPath)).object();
    EXPECT_EQ(totals.value(QStringLiteral("dictations")).toInteger(), 2) << fileBytes(statsPath).toStdString();
    // Two words from the first take and six from the second give eight.
    EXPECT_EQ(totals.value(QStringLiteral("words")).toInteger(), 8);
    // 16000 plus 32000 samples give 3.0 seconds, so 16000 samples count as one second.
    EXPECT_EQ(totals.value(QStringLiteral("speakingSeconds")).toDouble(), 3.0);
    EXPECT_TRUE(problems.current().isEmpty()) << "the causes did not end with the saves";
    // Hidden files are listed too, so a leftover temporary file from a failed save would show up
    // here.
    QStringList names = QDir(data).entryList(QDir::Files | QDir::Hidden);
    names.sort();
    EXPECT_EQ(names, QStringList({QStringLiteral("history.json"), QStringLiteral("stats.json")}));
}

} // namespace
