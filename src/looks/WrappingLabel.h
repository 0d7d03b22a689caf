#pragma once

#include <QLabel>
#include <QString>

#include <array>

// A plain-text label that wraps at word boundaries, made to be one of many in
// a list. A label works out its hints and its heights by laying its whole
// text out, several times over, and layouts ask for them at every pass: at
// the width of their hint and at their own. This one reads its hints from
// its font (as narrow as a letter at least, as wide as kHintLetters
// letters by preference) and remembers the height its text needs at the
// last few widths asked, until the text, the font, the style or the margins
// change. Its wrapping and alignment stay as made. GUI thread.
class WrappingLabel : public QLabel {
    Q_OBJECT
public:
    static constexpr int kHintLetters = 40;

    explicit WrappingLabel(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;

protected:
    void changeEvent(QEvent* event) override;

private:
    struct Height {
        int width = -1;
        int height = 0;
    };
    static constexpr int kWidthsKept = 4;

    void forget() const;

    // The text the heights are for.
    mutable QString m_measured;
    mutable std::array<Height, kWidthsKept> m_heights;
    // Where the next height goes, over the oldest.
    mutable int m_next = 0;
};
