/*
 * Cheap scans, each answering whether a text may hold a match of one clean-up pattern, so that the
 * pattern runs only where it might match. Each is one forward pass over the text using two small
 * helpers, an ASCII digit test and membership in a short set; none keeps state between calls.
 */
#include "cleanup/TextHolds.h"

#include <algorithm>

namespace {

bool isAsciiDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// Whether `c` is one of the few characters of `set`: a plain loop, which a
// string search, made for long texts, is many times slower than.
bool isOneOf(QChar c, QStringView set) { return std::find(set.begin(), set.end(), c) != set.end(); }

} // namespace

namespace TextHolds {

bool doubleBlank(QStringView text) { return text.contains(u"  "); }

bool blankBeforeMark(QStringView text) {
    // Starting at 1 keeps text[i - 1] inside the text; a mark at the very start has no blank
    // before it.
    for (qsizetype i = 1; i < text.size(); ++i)
        if (isOneOf(text[i], u",.!?;:") && text[i - 1].isSpace())
            return true;
    return false;
}

bool markBeforeText(QStringView text, QStringView closingMarks) {
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        // A mark after a digit is passed over, as the pattern does ("1,000", "10:30").
        if (!isOneOf(text[i], u",;:!?") || (i > 0 && isAsciiDigit(text[i - 1])))
            continue;
        const QChar next = text[i + 1];
        if (!next.isSpace() && !isOneOf(next, closingMarks))
            return true;
    }
    return false;
}

bool stopBeforeCapital(QStringView text) {
    for (qsizetype i = 0; i + 1 < text.size(); ++i)
        if (text[i] == QLatin1Char('.') && text[i + 1] >= QLatin1Char('A') && text[i + 1] <= QLatin1Char('Z'))
            return true;
    return false;
}

bool stopAfterMark(QStringView text, QStringView closingMarks) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!isOneOf(text[i], u".!?"))
            continue;
        qsizetype next = i + 1;
        while (next < text.size() && isOneOf(text[next], closingMarks))
            ++next;
        while (next < text.size() && text[next].isSpace())
            ++next;
        if (next < text.size() && text[next] == QLatin1Char('.'))
            return true;
    }
    return false;
}

bool markedWord(QStringView text, QLatin1String word) {
    const QChar mark = word.back();
    for (qsizetype end = text.indexOf(mark) + 1; end > 0; end = text.indexOf(mark, end) + 1)
        if (end >= word.size() && text.sliced(end - word.size(), word.size()).compare(word, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace TextHolds
