#include "support/Text.h"

#include <gtest/gtest.h>

namespace {

TEST(TextTest, CountsUserPerceivedCharacters) {
    EXPECT_EQ(Text::graphemeCount(QStringLiteral("a👍🏽b")), 3);
    EXPECT_EQ(Text::graphemeCount(QStringLiteral("e\u0301")), 1);
    EXPECT_EQ(Text::graphemeCount(QStringLiteral("🇫🇷🇩🇪")), 2);
    EXPECT_EQ(Text::graphemeCount(QString()), 0);
}

TEST(TextTest, SlicesByGraphemes) {
    const QString text = QStringLiteral("a👍🏽be\u0301c");
    EXPECT_EQ(Text::graphemeSlice(text, 1, 1), QStringLiteral("👍🏽"));
    EXPECT_EQ(Text::graphemeSlice(text, 3, 1), QStringLiteral("e\u0301"));
    EXPECT_EQ(Text::graphemeSlice(text, 3, 10), QStringLiteral("e\u0301c"));
    EXPECT_EQ(Text::graphemeSlice(text, 9, 1), QString());
    EXPECT_EQ(Text::graphemePrefix(text, 2), QStringLiteral("a👍🏽"));
    EXPECT_EQ(Text::graphemeSuffix(text, 2), QStringLiteral("e\u0301c"));
    EXPECT_EQ(Text::utf16OffsetOfGrapheme(text, 2), 5);
    EXPECT_EQ(Text::utf16OffsetOfGrapheme(text, 99), text.size());
}

// The first grapheme is found however long it is: U+0345, a combining mark,
// has a capital of its own, so it shows where the cased part ended.
TEST(TextTest, CasesTheWholeFirstGraphemeAndNothingElse) {
    const QString marks = QString(u'\u0301').repeated(40);
    EXPECT_EQ(Text::uppercasedFirst(QStringLiteral("e") + marks + QStringLiteral("\u0345x")),
              QStringLiteral("E") + marks + QStringLiteral("\u0399x"));
    // A combining mark outside the Basic Multilingual Plane across the first 32 units.
    const QString tremolos = QStringLiteral("\U0001D167").repeated(20);
    EXPECT_EQ(Text::uppercasedFirst(QStringLiteral("a") + tremolos + QStringLiteral("\u0345x")),
              QStringLiteral("A") + tremolos + QStringLiteral("\u0399x"));
    EXPECT_EQ(Text::lowercasedFirst(QStringLiteral("\u00C9\u0345X")), QStringLiteral("\u00E9\u0345X"));
    EXPECT_EQ(Text::uppercasedFirst(QStringLiteral("\u00DFa")), QStringLiteral("SSa"));
    EXPECT_EQ(Text::uppercasedFirst(QString()), QString());
}

} // namespace
