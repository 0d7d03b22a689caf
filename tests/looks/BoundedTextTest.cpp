// The quick look whether a text fits must say what the cut does, or a row's
// height is measured with the wrong lines and buttons around its text.
#include "looks/BoundedText.h"

#include <QRandomGenerator>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

constexpr qsizetype kLines = 3;
constexpr qsizetype kCharacters = 12;

TEST(BoundedTextTest, AQuickLookAtATextSaysWhetherTheCutLeavesItWhole) {
    QStringList texts = {QString(),
                         QStringLiteral("a"),
                         QString(kCharacters, QLatin1Char('a')),
                         QString(kCharacters + 1, QLatin1Char('a')),
                         QStringLiteral("one\ntwo\nthree"),
                         QStringLiteral("one\ntwo\nthree\n"),
                         QStringLiteral("one\ntwo\nthree\nfour"),
                         QStringLiteral("\n\n\n"),
                         QStringLiteral("\n\n\n\n"),
                         QString(kCharacters - 1, QLatin1Char('a')) + QString::fromUcs4(U"\U0001F319")};
    // And texts of letters, spaces, breaks, accents and pairs around the limits.
    const QStringList pieces = {QStringLiteral("a"), QStringLiteral(" "), QStringLiteral("\n"),
                                QStringLiteral("e\u0301"), QString::fromUcs4(U"\U0001F319")};
    QRandomGenerator random(69);
    for (int n = 0; n < 20'000; ++n) {
        QString text;
        const int length = random.bounded(int(kCharacters) + 4);
        while (text.size() < length)
            text += pieces.at(random.bounded(int(pieces.size())));
        texts << text;
    }
    for (const QString& text : std::as_const(texts))
        EXPECT_EQ(BoundedText::fits(text, kLines, kCharacters), BoundedText::cut(text, kLines, kCharacters) == text)
            << text.toStdString();
}

} // namespace
