/*
 * Splits a QString into graphemes, the characters a reader sees, using Qt's boundary finder, and
 * builds counts, offsets, slices and pieces on the list of UTF-16 offsets where each grapheme
 * starts. Each grapheme call builds that list again from the whole text, so each costs time in
 * proportion to the text's length. Changing the case of the first grapheme reads only a growing
 * start of the text. The rest are separate helpers: ICU case folding, strict UTF-8 decoding,
 * trimming of spaces and tabs, and an edit distance counted in words.
 */
#include "support/Text.h"

#include <QList>
#include <QStringDecoder>
#include <QTextBoundaryFinder>

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <vector>

namespace {

// Lists the offset where each grapheme begins. An e followed by a combining acute, then x, gives
// {0, 2}, and an empty text gives an empty list.
QList<qsizetype> graphemeStarts(const QString& text) {
    QList<qsizetype> starts;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.toStart();
    qsizetype position = 0;
    // The finder answers -1 when no boundary is left, and its last boundary is text.size(), so
    // either value ends the loop without adding a start.
    while (position >= 0 && position < text.size()) {
        starts.append(position);
        position = finder.toNextBoundary();
    }
    return starts;
}

// How many UTF-16 units the first look for the end of the first grapheme reads.
constexpr qsizetype kFirstGraphemeLook = 32;

// Where the first grapheme ends (0 for an empty text). Whether a grapheme ends
// before a character depends on that character and those before it alone, so
// an end found inside a start of the text is the end in the whole text too;
// only a start that the first grapheme fills is read again, twice as long. A
// start never ends between the two halves of a surrogate pair.
qsizetype firstGraphemeEnd(const QString& text) {
    // The look reads 32, then 64, then 128 units. With a 100-unit text whose first grapheme is 40
    // units long, the 32-unit look ends only at its own cut, so it goes again; the 64-unit look
    // finds 40, which is below the cut, so 40 is returned.
    for (qsizetype length = kFirstGraphemeLook;; length *= 2) {
        qsizetype cut = std::min(length, text.size());
        // A cut just after a high surrogate takes one more unit, so the finder never sees half a
        // pair.
        if (cut < text.size() && text[cut - 1].isHighSurrogate())
            ++cut;
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, QStringView(text).first(cut));
        // On an empty view the finder answers -1, so this yields 0 there.
        const qsizetype end = std::max<qsizetype>(finder.toNextBoundary(), 0);
        if (end < cut || cut == text.size())
            return end;
    }
}

} // namespace

namespace Text {

qsizetype graphemeCount(const QString& text) { return graphemeStarts(text).size(); }

// An index at or past the number of graphemes gives text.size(). An index of zero or below gives 0
// without building the list.
qsizetype utf16OffsetOfGrapheme(const QString& text, qsizetype index) {
    if (index <= 0)
        return 0;
    const QList<qsizetype> starts = graphemeStarts(text);
    return index < starts.size() ? starts[index] : text.size();
}

// A negative start counts as 0, and a length that runs past the last grapheme stops at the text's
// end. For "abc" with start 1 and length 5, the starts are {0,1,2}, so from is 1 and to is 3,
// giving "bc".
QString graphemeSlice(const QString& text, qsizetype start, qsizetype length) {
    if (length <= 0)
        return {};
    const QList<qsizetype> starts = graphemeStarts(text);
    start = qMax<qsizetype>(0, start);
    if (start >= starts.size())
        return {};
    const qsizetype from = starts[start];
    const qsizetype endIndex = start + length;
    const qsizetype to = endIndex < starts.size() ? starts[endIndex] : text.size();
    return text.mid(from, to - from);
}

QString graphemePrefix(const QString& text, qsizetype count) { return graphemeSlice(text, 0, count); }

// When count exceeds the total, the slice starts at 0 and returns the whole text. When count is
// zero or below, the slice returns an empty string.
QString graphemeSuffix(const QString& text, qsizetype count) {
    const qsizetype total = graphemeCount(text);
    return graphemeSlice(text, qMax<qsizetype>(0, total - count), count);
}

QStringList graphemes(const QString& text) {
    const QList<qsizetype> starts = graphemeStarts(text);
    QStringList pieces;
    pieces.reserve(starts.size());
    for (qsizetype i = 0; i < starts.size(); ++i) {
        const qsizetype end = i + 1 < starts.size() ? starts[i + 1] : text.size();
        pieces.append(text.mid(starts[i], end - starts[i]));
    }
    return pieces;
}

// Returns 0 for an empty text. A high surrogate with no low one after it, or a lone low surrogate,
// comes back as its own 16-bit value.
char32_t firstCodePoint(const QString& text) {
    if (text.isEmpty())
        return 0;
    if (text.size() > 1 && text[0].isHighSurrogate() && text[1].isLowSurrogate())
        return QChar::surrogateToUcs4(text[0], text[1]);
    return text[0].unicode();
}

// Only the first grapheme changes case, so a base letter and the marks combined with it change
// together. toUpper may return more units than it was given.
QString uppercasedFirst(const QString& text) {
    const qsizetype split = firstGraphemeEnd(text);
    return text.left(split).toUpper() + text.mid(split);
}

QString lowercasedFirst(const QString& text) {
    const qsizetype split = firstGraphemeEnd(text);
    return text.left(split).toLower() + text.mid(split);
}

// ICU's default full folding works on a copy of the UTF-16 units, and the result is copied back
// out of ICU's buffer.
QString foldedCase(const QString& text) {
    icu::UnicodeString folded(reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()));
    folded.foldCase(U_FOLD_CASE_DEFAULT);
    return QString(reinterpret_cast<const QChar*>(folded.getBuffer()), folded.length());
}

// A stateless decoder reports any malformed or truncated sequence through hasError, and then
// nothing is returned. An empty array gives an empty string.
std::optional<QString> decodeUtf8Strictly(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// Only spaces and tabs are removed. Newlines and other whitespace stay, unlike with
// QString::trimmed.
QString trimmedOfBlanks(const QString& text) {
    qsizetype start = 0;
    qsizetype end = text.size();
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (start < end && blank(text.at(start)))
        ++start;
    while (end > start && blank(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

// Levenshtein distance over whole words, kept in two rows of length got.size()+1. With expected
// {a,b,c} and got {a,c} the result is 1. With an empty expected list, the result is got.size().
int wordEditDistance(const QStringList& expected, const QStringList& got) {
    std::vector<int> row(got.size() + 1);
    for (qsizetype column = 0; column <= got.size(); ++column)
        row[column] = int(column);
    for (qsizetype line = 1; line <= expected.size(); ++line) {
        std::vector<int> next(got.size() + 1);
        next[0] = int(line);
        for (qsizetype column = 1; column <= got.size(); ++column) {
            const int substitution = row[column - 1] + (expected[line - 1] == got[column - 1] ? 0 : 1);
            next[column] = std::min({substitution, row[column] + 1, next[column - 1] + 1});
        }
        row = std::move(next);
    }
    return row.back();
}

} // namespace Text
