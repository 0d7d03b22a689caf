// A wrapping label remembers the heights its text needs; whatever changes
// what it shows must give the height a plain label of the same text, font
// and margins needs, or its rows clip their text.
#include "looks/WrappingLabel.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace {

constexpr int kWidth = 300;

// A label made as a note's text is, showing what `wrapping` shows.
int plainHeight(const WrappingLabel& wrapping, int width) {
    QLabel plain;
    plain.setTextFormat(Qt::PlainText);
    plain.setWordWrap(true);
    plain.setTextInteractionFlags(wrapping.textInteractionFlags());
    plain.setFont(wrapping.font());
    plain.setContentsMargins(wrapping.contentsMargins());
    plain.setText(wrapping.text());
    return plain.heightForWidth(width);
}

TEST(WrappingLabelTest, ItsHeightFollowsTheTextTheFontAndTheMargins) {
    WrappingLabel label;
    label.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    const QString sentence = QStringLiteral("Call the garage about the brakes before the drive on Friday. ");
    label.setText(sentence);
    const int oneSentence = label.heightForWidth(kWidth);
    EXPECT_EQ(oneSentence, plainHeight(label, kWidth));
    // Asked again at another width and back, as a layout does.
    EXPECT_EQ(label.heightForWidth(2 * kWidth), plainHeight(label, 2 * kWidth));
    EXPECT_EQ(label.heightForWidth(kWidth), oneSentence);

    // The phone's own wording shown in place of the cleaned text.
    label.setText(sentence.repeated(6));
    EXPECT_GT(label.heightForWidth(kWidth), oneSentence);
    EXPECT_EQ(label.heightForWidth(kWidth), plainHeight(label, kWidth));

    QFont larger = label.font();
    larger.setPixelSize(26);
    label.setFont(larger);
    EXPECT_EQ(label.heightForWidth(kWidth), plainHeight(label, kWidth));

    label.setContentsMargins(40, 10, 40, 10);
    EXPECT_EQ(label.heightForWidth(kWidth), plainHeight(label, kWidth));
}

} // namespace
