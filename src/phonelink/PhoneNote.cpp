/*
 * Derives a note's listing title and the memory its texts take; the title scan stops as soon as a
 * seventh word begins, so a long text is never split in full.
 */
#include "phonelink/PhoneNote.h"

#include <QStringList>

#include <algorithm>

namespace {

constexpr qsizetype kTitleWords = 6;

// A tab or any Unicode space separator counts as blank here, but a line break does not, so a title
// holding only a newline is still shown as stored.
bool isSpaceOrTab(QChar c) { return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space; }

} // namespace

QString PhoneNote::displayTitle() const {
    if (title && std::any_of(title->cbegin(), title->cend(), [](QChar c) { return !isSpaceOrTab(c); }))
        return *title;
    QStringList shown;
    qsizetype start = -1;
    // Runs one index past the end so a word that reaches the end of the text is still closed: for
    // "a b" it appends "a" at i=1 and "b" at i=3.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool space = i == text.size() || text.at(i).isSpace();
        if (!space && start < 0) {
            // A word after the sixth: the title is cut here.
            if (shown.size() == kTitleWords)
                return shown.join(QLatin1Char(' ')) + QChar(0x2026);
            start = i;
        } else if (space && start >= 0) {
            shown.append(text.mid(start, i - start));
            start = -1;
        }
    }
    return shown.isEmpty() ? QStringLiteral("Untitled") : shown.join(QLatin1Char(' '));
}

qsizetype PhoneNote::bytes() const {
    const auto size = [](const std::optional<QString>& part) { return part ? part->size() : 0; };
    // Each present text adds its UTF-16 length times two bytes per QChar; an absent optional adds
    // 0, so "ab" with no title gives 4.
    return qsizetype(sizeof(QChar))
           * (size(title) + text.size() + size(device) + size(deviceID) + size(original) + size(cleanedBy));
}
