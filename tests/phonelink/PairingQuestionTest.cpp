/*
 * Checks PairingQuestion::openingWords on a table of inputs: runs of whitespace and line
 * separators become one space, control and direction marks are removed, ends are trimmed, and text
 * past kOpeningLimit is cut and ends with an ellipsis.
 */
#include "phonelink/PairingQuestion.h"

#include <gtest/gtest.h>

namespace {

// The emoji case puts a two-unit UTF-16 character right at the limit: it is dropped whole, and the
// ellipsis follows the kOpeningLimit - 1 letters.
TEST(PairingQuestion, TheOpeningWordsAreOneBoundedLineWithoutControlsOrDirectionMarks) {
    const QString emoji = QStringLiteral("\U0001F600");
    const struct {
        QString text;
        QString shown;
    } cases[] = {
        {QStringLiteral("  Pick up\tthe\u202e milk\n\nand eggs on the way home"),
         QStringLiteral("Pick up the milk and eggs on the\u2026")},
        {QStringLiteral("one two three four five six seven eight"),
         QStringLiteral("one two three four five six seven eight")},
        {QStringLiteral("Tap\u0007 here\u2028to\u200e verify"), QStringLiteral("Tap here to verify")},
        {QString(100, QLatin1Char('w')), QString(PairingQuestion::kOpeningLimit, QLatin1Char('w')) + QChar(0x2026)},
        // A cut never splits a character.
        {QString(PairingQuestion::kOpeningLimit - 1, QLatin1Char('a')) + emoji + QStringLiteral("b"),
         QString(PairingQuestion::kOpeningLimit - 1, QLatin1Char('a')) + QChar(0x2026)},
        {QStringLiteral(" \n\t "), QString()},
    };
    for (const auto& each : cases)
        EXPECT_EQ(PairingQuestion::openingWords(each.text), each.shown) << each.text.toStdString();
}

} // namespace
