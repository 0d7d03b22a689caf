#include "cleanup/TextHolds.h"
#include "support/Regex.h"

#include <gtest/gtest.h>

namespace {

const QString kClosing = QStringLiteral("\u201D)");

// A look that says no where its pattern matches would leave the text
// uncleaned; these are the places a narrower look would miss.
TEST(TextHoldsTest, SaysYesWhereverThePatternMayMatch) {
    EXPECT_TRUE(TextHolds::doubleBlank(u"one  two"));
    EXPECT_TRUE(TextHolds::blankBeforeMark(u"wait\t, what"));
    EXPECT_TRUE(TextHolds::blankBeforeMark(u"wait\u00A0!"));
    EXPECT_TRUE(TextHolds::markBeforeText(u"cables,2 chargers", kClosing));
    EXPECT_TRUE(TextHolds::markBeforeText(u"yes!(no)", kClosing));
    EXPECT_TRUE(TextHolds::stopBeforeCapital(u"end.Next"));
    EXPECT_TRUE(TextHolds::stopAfterMark(u"Done! .", kClosing));
    EXPECT_TRUE(TextHolds::stopAfterMark(u"\u201CCome?\u201D) \u00A0.", kClosing));
    EXPECT_TRUE(TextHolds::markedWord(u"see WwW.example.com", QLatin1String("www.")));
    EXPECT_TRUE(TextHolds::markedWord(u"mailto:a@b.c", QLatin1String("mailto:")));
}

TEST(TextHoldsTest, SaysNoWhereNothingItLooksForStands) {
    EXPECT_FALSE(TextHolds::doubleBlank(u"one \ttwo"));
    EXPECT_FALSE(TextHolds::blankBeforeMark(u"wait, what. Yes!"));
    EXPECT_FALSE(TextHolds::markBeforeText(u"1,000 at 10:30, \u201Cyes,\u201D (no!)", kClosing));
    EXPECT_FALSE(TextHolds::stopBeforeCapital(u"end. Next, 3.5 or e.g.x"));
    EXPECT_FALSE(TextHolds::stopAfterMark(u"Done. Go! Now?", kClosing));
    EXPECT_FALSE(TextHolds::markedWord(u"www site. mail to:", QLatin1String("www.")));
}

// The looks take QChar::isSpace() for the patterns' \s, from a library of
// their own: every code point, one per place, read by both.
TEST(TextHoldsTest, ReadsWhiteSpaceAsThePatternsDo) {
    QString all;
    for (char32_t c = 0; c <= 0x10FFFF; ++c)
        all += QStringView(QChar::fromUcs4(c));
    QList<qsizetype> spaces;
    for (const Regex::Match& match : Regex(QStringLiteral("\\s")).allMatches(all))
        spaces << match.start();
    QList<qsizetype> isSpace;
    for (qsizetype i = 0; i < all.size(); ++i)
        if (all[i].isSpace())
            isSpace << i;
    EXPECT_EQ(spaces, isSpace);
    EXPECT_EQ(spaces.size(), 25);
}

} // namespace
