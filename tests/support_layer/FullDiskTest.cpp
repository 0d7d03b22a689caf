// What a full disk and a read-only folder do to the program's files: a write
// that cannot finish leaves the file it would replace byte for byte and
// nothing beside it.
#include "support/DurableFile.h"
#include "support/FullFileSystem.h"
#include "support/QtPrinting.h"
#include "support/TempFolder.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

constexpr qint64 kPage = FullFileSystem::kPage;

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

} // namespace
