// The real program launched with its data folder on a full disk: the launch
// prunes an expired entry from the history and cannot save the rest, so the
// file keeps every entry as it was, the user is told, and the program quits
// cleanly; once the disk has room again, the quit saves the pruned history.
#include "stores/HistoryEntry.h"
#include "support/FullFileSystem.h"
#include "support/JsonWriter.h"
#include "support/ProgramRun.h"
#include "support/QtPrinting.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QUuid>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

constexpr int kEntries = 40;
const QString kToldInTheLog = QStringLiteral("told: Quorvane could not save your dictation history: the disk is full.");

// Forty dictations of the last days, the oldest of them beyond a week.
QByteArray historyWithOneExpired() {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    JsonWriter json;
    json.beginArray();
    for (int i = 0; i < kEntries; ++i) {
        const QDateTime date = i == kEntries - 1 ? now.addDays(-30) : now.addSecs(-3600 * i);
        HistoryEntry{
            QUuid::createUuid(), date, QStringLiteral("Editor"), QStringLiteral("Dictation %1").arg(i), {}, {}, {}}
            .write(json);
    }
    json.endArray();
    return json.data();
}

// The texts of the history's entries, in their order.
QStringList texts(const QByteArray& history) {
    QStringList all;
    for (const QJsonValue& entry : QJsonDocument::fromJson(history).array())
        all << entry.toObject().value(QStringLiteral("text")).toString();
    return all;
}

// The real program launched with its data folder on a full disk, and what it
// said and wrote.
class FullDiskDesktopTest : public testing::Test {
protected:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("QV_DESKTOP_HARNESS"))
            GTEST_SKIP() << "run through scripts/run-tests.sh, which starts the desktop services";
        if (::geteuid() != 0)
            GTEST_SKIP() << "mounting a small file system needs root (CI runs as root)";
        ASSERT_TRUE(disk.failure().isEmpty()) << disk.failure().toStdString();
        ASSERT_EQ(QJsonDocument::fromJson(history).array().size(), kEntries);
        ASSERT_TRUE(disk.leaveFree(0));
    }

    // Starts the program and waits until it has told the user that the
    // pruned history could not be saved, and the bubble has flashed it.
    void launchUntilTold() {
        program.setProcessEnvironment(home.environment(engine));
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(QStringLiteral(QUORVANE_BINARY));
        ASSERT_TRUE(program.waitForStarted(10000));
        const QString bubbleTrace = home.file(QStringLiteral(".local/share/Quorvane/bubble-trace.log"));
        const auto flashed = [&] { return fileBytes(bubbleTrace).contains("show(flash)"); };
        (void)QTest::qWaitFor([&] { return toldInTheLog() && flashed(); }, 15000);
        EXPECT_TRUE(toldInTheLog()) << "the program's output:\n" << output.toStdString();
        EXPECT_TRUE(flashed()) << "the bubble did not flash; its trace:\n" << fileBytes(bubbleTrace).toStdString();
    }
    bool toldInTheLog() {
        output += program.readAll();
        return output.contains(kToldInTheLog.toUtf8());
    }
    QStringList dataFiles() const {
        QStringList names = QDir(data).entryList(QDir::Files | QDir::Hidden);
        names.sort();
        return names;
    }

    ProgramHome home{R"({"onboardingDone":true,"openWindowAtLaunch":false,"historyKeepDays":7})"};
    // No engine: the launch goes no further than onboarding, which is all this needs.
    const QString engine = home.mkdir(QStringLiteral("engine"));
    const QString data = home.file(QStringLiteral(".local/share/Quorvane Native"));
    FullFileSystem disk{data};
    const QByteArray history = historyWithOneExpired();
    const QString historyPath = home.write(QStringLiteral(".local/share/Quorvane Native/history.json"), history);
    QProcess program;
    QByteArray output;
};

TEST_F(FullDiskDesktopTest, ALaunchThatCannotSaveItsPrunedHistoryKeepsEveryEntryAndTellsTheUser) {
    launchUntilTold();
    EXPECT_TRUE(endProgram(program)) << program.readAll().toStdString();

    const QByteArray kept = fileBytes(historyPath);
    EXPECT_TRUE(kept == history) << "the history was replaced on a full disk: " << kept.size() << " bytes, "
                                 << QJsonDocument::fromJson(kept).array().size() << " entries";
    EXPECT_EQ(dataFiles(), QStringList({QStringLiteral("filler"), QStringLiteral("history.json")}));
}

TEST_F(FullDiskDesktopTest, AHistoryThatCouldNotBeSavedIsSavedWhenTheProgramQuitsWithRoomAgain) {
    launchUntilTold();
    disk.makeRoom();
    EXPECT_TRUE(endProgram(program)) << program.readAll().toStdString();

    // Every entry but the expired one, in their order.
    QStringList pruned = texts(history);
    pruned.removeLast();
    EXPECT_EQ(texts(fileBytes(historyPath)), pruned) << "the pruned history is not on the disk";
    EXPECT_EQ(dataFiles(), QStringList{QStringLiteral("history.json")});
}

} // namespace
