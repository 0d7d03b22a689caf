/*
 * Checks ModelTable against real files and the environment: every table entry must exist at its
 * recorded size, either in the source tree's resources or in the model the build fetched, and a
 * base set through kBaseVariable must come before the default bases even when it is not a valid
 * URL.
 */
#include "engine/ModelTable.h"
#include "support/ScopedEnvironment.h"

#include <QFileInfo>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// The model as the build fetched it, and our own files.
QString sourceOf(const QString& name) {
    // These two files come from the source tree's resources; every other name comes from the
    // build's fetched model.
    if (name == QStringLiteral("config.json") || name == QStringLiteral("SOURCES.txt"))
        return QStringLiteral(QUORVANE_TEST_SOURCE "/../resources/engine-model/") + name;
    return QStringLiteral(QUORVANE_BUILD_RECOGNISER "/model/") + name;
}

TEST(ModelTableTest, TableMatchesTheFetchedModelAndOurOwnFiles) {
    const ModelFiles files = ModelTable::files();
    ASSERT_FALSE(files.isEmpty());
    for (const ModelFile& file : files) {
        const QFileInfo info(sourceOf(file.name));
        EXPECT_TRUE(info.isFile()) << file.name.toStdString();
        EXPECT_EQ(info.size(), file.size) << file.name.toStdString();
    }
    EXPECT_EQ(files.first().name, QStringLiteral("config.json"));
}

TEST(ModelTableTest, EnvironmentBaseComesFirstEvenWhenInvalid) {
    ScopedEnvironment env;
    env.unset(ModelTable::kBaseVariable);
    const QList<QUrl> plain = ModelTable::bases();
    ASSERT_FALSE(plain.isEmpty());
    EXPECT_EQ(plain.first().toLocalFile(), ModelTable::distributionFolder());

    // An unparsable value still heads the list, as an invalid URL, and every base after it stays
    // unchanged.
    env.set(ModelTable::kBaseVariable, "::nonsense");
    const QList<QUrl> withVariable = ModelTable::bases();
    EXPECT_FALSE(withVariable.first().isValid());
    EXPECT_FALSE(ModelTable::address(withVariable.first(), QStringLiteral("config.json")).isValid());
    EXPECT_EQ(withVariable.mid(1), plain);
}

} // namespace
