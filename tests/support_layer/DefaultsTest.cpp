/*
 * Tests `Defaults`, a settings store kept in a JSON file. Typed reads give nullopt, or the
 * fallback in the `...Or` forms, when the stored JSON type differs. Values survive a reload, and
 * `changed` fires on every set and removal. Writes happen on another thread and are in the file by
 * destruction or `finishWrites()`. A damaged file is kept aside as `defaults.json.unreadable-*` by
 * the first write. A cleared store never writes again, and the file is kept owner-only. Each test
 * gets a fresh TempFolder, and `path` names `config/defaults.json` inside it.
 */
#include "support/Defaults.h"
#include "support/FileModes.h"
#include "support/TempFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

class DefaultsTest : public testing::Test {
protected:
    TempFolder folder;
    // Relies on `folder` being declared first, so it is built before this initialiser uses it.
    QString path = folder.file(QStringLiteral("config/defaults.json"));
};

TEST_F(DefaultsTest, TypedReadsKeepTheStoredType) {
    folder.write(QStringLiteral("config/defaults.json"),
                 R"({"flagAsText":"true","flag":false,"whole":3,"fraction":3.5,"name":"slate",)"
                 R"("words":["a","b"],"mixed":["a",1],"map":{"k":1}})");
    Defaults defaults(path);

    // The string "true" is not a boolean, so `boolean` gives nullopt and `boolOr` falls back to
    // true.
    EXPECT_EQ(defaults.boolean("flagAsText"), std::nullopt);
    EXPECT_TRUE(defaults.boolOr("flagAsText", true));
    EXPECT_EQ(defaults.boolean("flag"), false);
    EXPECT_TRUE(defaults.boolOr("missing", true));

    EXPECT_EQ(defaults.integer("whole"), 3);
    // 3.5 is no integer, yet `doubleOr` returns it; `false` is no integer either.
    EXPECT_EQ(defaults.integer("fraction"), std::nullopt);
    EXPECT_EQ(defaults.intOr("fraction", 7), 7);
    EXPECT_EQ(defaults.integer("name"), std::nullopt);
    EXPECT_EQ(defaults.integer("flag"), std::nullopt);
    EXPECT_DOUBLE_EQ(defaults.doubleOr("fraction", 0), 3.5);

    EXPECT_EQ(defaults.string("name"), QStringLiteral("slate"));
    EXPECT_EQ(defaults.string("whole"), std::nullopt);
    EXPECT_EQ(defaults.stringList("words"), QStringList({"a", "b"}));
    // One number in the array makes the whole value not a string list, rather than a shorter list.
    EXPECT_EQ(defaults.stringList("mixed"), std::nullopt);
    EXPECT_EQ(defaults.map("map").value("k").toInt(), 1);
    // An array asked for as a map gives an empty map.
    EXPECT_TRUE(defaults.map("words").isEmpty());
}

TEST_F(DefaultsTest, WritesSurviveAReloadWithTheirTypes) {
    {
        // The scope ends this store before the reload, so its pending writes must be in the file
        // by then.
        Defaults defaults(path);
        defaults.set("flag", true);
        defaults.set("count", 12);
        defaults.set("seconds", 2.5);
        defaults.set("theme", QStringLiteral("cream"));
        defaults.set("list", QStringList{"x", "y"});
    }
    Defaults reloaded(path);
    EXPECT_EQ(reloaded.boolean("flag"), true);
    EXPECT_EQ(reloaded.integer("count"), 12);
    EXPECT_EQ(reloaded.number("seconds"), 2.5);
    EXPECT_EQ(reloaded.string("theme"), QStringLiteral("cream"));
    EXPECT_EQ(reloaded.stringList("list"), QStringList({"x", "y"}));
    // The same text is a valid file for any JSON reader.
    EXPECT_TRUE(QJsonDocument::fromJson(folder.read("config/defaults.json")).isObject());
}

TEST_F(DefaultsTest, AClearedStoreForgetsEverySettingAndNeverWritesAgain) {
    Defaults defaults(path);
    defaults.set("userName", QStringLiteral("Ada"));
    defaults.set("flag", true);
    defaults.clear();
    EXPECT_FALSE(defaults.contains("userName"));
    // Clearing writes an empty object at once.
    EXPECT_EQ(QJsonDocument::fromJson(folder.read("config/defaults.json")).object(), QJsonObject());
    // The folder goes, as the uninstaller removes it; a late write (a window's
    // frame at quit) and a removal live in memory and bring nothing back.
    ASSERT_TRUE(QDir(folder.file("config")).removeRecursively());
    QSignalSpy spy(&defaults, &Defaults::changed);
    defaults.set("windowFrame Main", QStringLiteral("AdnQ0AADAAA="));
    defaults.set("late", 1);
    defaults.remove("late");
    EXPECT_EQ(defaults.string("windowFrame Main"), QStringLiteral("AdnQ0AADAAA="));
    EXPECT_FALSE(defaults.contains("late"));
    // Two sets and one removal: the signal still fires for changes that live only in memory.
    EXPECT_EQ(spy.count(), 3);
    QCoreApplication::processEvents();
    // Gives any queued write its turn; the removed folder still does not come back.
    EXPECT_FALSE(QFileInfo::exists(folder.file("config")));
}

TEST_F(DefaultsTest, ChangedFiresOncePerWriteAndRemoval) {
    Defaults defaults(path);
    QSignalSpy spy(&defaults, &Defaults::changed);
    defaults.set("a", 1);
    // The same value again still fires `changed`, so it counts writes, not differences.
    defaults.set("a", 1);
    defaults.remove("a");
    ASSERT_EQ(spy.count(), 3);
    EXPECT_EQ(spy.at(0).at(0).toString(), QStringLiteral("a"));
    EXPECT_FALSE(defaults.contains("a"));
}

// The file is written on the file's own thread (StoreFile::writeSoon, whose
// test holds that thread up): what the program reads is the change at once,
// and the file holds the last of them by the end.
TEST_F(DefaultsTest, AChangeTakesEffectAtOnceAndIsInTheFileByTheEnd) {
    {
        Defaults defaults(path);
        // The key is set and then removed, so the file must end with only `endWithPeriod`.
        defaults.set(QStringLiteral("numberStyle"), QStringLiteral("digits"));
        defaults.set(QStringLiteral("endWithPeriod"), false);
        defaults.remove(QStringLiteral("numberStyle"));
        EXPECT_FALSE(defaults.contains(QStringLiteral("numberStyle")));
        EXPECT_EQ(defaults.boolean(QStringLiteral("endWithPeriod")), false);
    }
    const QJsonObject written = QJsonDocument::fromJson(folder.read("config/defaults.json")).object();
    EXPECT_EQ(written, (QJsonObject{{QStringLiteral("endWithPeriod"), false}}));
}

TEST_F(DefaultsTest, HugeAndNonIntegralNumbersAreNotIntegers) {
    folder.write(QStringLiteral("config/defaults.json"), R"({"huge":1e300,"negative":-4})");
    Defaults defaults(path);
    // 1e300 lies far beyond any integer range and reads as no integer, while -4 does.
    EXPECT_EQ(defaults.integer("huge"), std::nullopt);
    EXPECT_EQ(defaults.integer("negative"), -4);
}

TEST_F(DefaultsTest, AnUnreadableFileReadsAsEmptyAndTheFirstWriteKeepsItAside) {
    // Cut off mid-value, so it is not valid JSON and reads as an empty store.
    const QByteArray damaged = R"({"appearance":"dark","keepDictationOnClipboard":fal)";
    folder.write(QStringLiteral("config/defaults.json"), damaged);
    Defaults defaults(path);
    EXPECT_FALSE(defaults.contains("appearance"));
    EXPECT_TRUE(defaults.boolOr("keepDictationOnClipboard", true));

    defaults.set("numberStyle", QStringLiteral("digits"));
    defaults.finishWrites();
    const QStringList aside = QDir(folder.file("config")).entryList({QStringLiteral("defaults.json.unreadable-*")});
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(folder.read("config/" + aside.first()), damaged);
    const QJsonDocument written = QJsonDocument::fromJson(folder.read("config/defaults.json"));
    ASSERT_TRUE(written.isObject());
    EXPECT_EQ(written.object().value("numberStyle").toString(), QStringLiteral("digits"));

    // The new file is good, so later writes leave it in place.
    defaults.remove("numberStyle");
    defaults.set("endWithPeriod", true);
    defaults.finishWrites();
    // Still one file aside: the replacement was readable, so nothing new is set aside.
    EXPECT_EQ(QDir(folder.file("config")).entryList({QStringLiteral("defaults.json.unreadable-*")}).size(), 1);
    EXPECT_EQ(Defaults(path).boolean("endWithPeriod"), true);
}

TEST_F(DefaultsTest, AFileDamagedWhileRunningIsKeptAsideToo) {
    Defaults defaults(path);
    defaults.set("a", 1);
    defaults.finishWrites();
    // "[1, 2" is unfinished JSON written behind the store's back after its first write.
    folder.write(QStringLiteral("config/defaults.json"), "[1, 2");
    defaults.set("b", 2);
    defaults.finishWrites();
    const QStringList aside = QDir(folder.file("config")).entryList({QStringLiteral("defaults.json.unreadable-*")});
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(folder.read("config/" + aside.first()), QByteArray("[1, 2"));
    EXPECT_EQ(Defaults(path).integer("b"), 2);
}

TEST_F(DefaultsTest, TheSettingsFileIsTheUsersAloneAndAnOpenOneIsNarrowedByTheNextWrite) {
    const ScopedUmask desktop;
    {
        Defaults defaults(path);
        defaults.set(QStringLiteral("trustedPhones"), QStringList{QStringLiteral("my-phone")});
    }
    // Owner read-write for the file, owner-only access for its folder.
    EXPECT_EQ(modeOf(path), 0600);
    EXPECT_EQ(modeOf(QFileInfo(path).absolutePath()), 0700);

    // Widens the file to 0644 to check that reading still works and that the next write narrows it
    // back.
    ASSERT_TRUE(
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    Defaults defaults(path);
    EXPECT_EQ(defaults.stringList(QStringLiteral("trustedPhones")), QStringList{QStringLiteral("my-phone")});
    defaults.set(QStringLiteral("phoneLinkEnabled"), false);
    defaults.finishWrites();
    EXPECT_EQ(modeOf(path), 0600);
    defaults.remove(QStringLiteral("phoneLinkEnabled"));
    defaults.finishWrites();
    // A removal rewrites the file with the same narrow mode.
    EXPECT_EQ(modeOf(path), 0600);
    EXPECT_EQ(Defaults(path).stringList(QStringLiteral("trustedPhones")), QStringList{QStringLiteral("my-phone")});
}

} // namespace
