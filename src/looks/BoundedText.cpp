#include "looks/BoundedText.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace BoundedText {

QString cut(const QString& text, qsizetype maxLines, qsizetype maxCharacters) {
    // Only line breaks within the characters that could be kept can cut sooner.
    qsizetype end = text.size();
    qsizetype lines = 1;
    // A closing line break starts no further line.
    const qsizetype looked = std::min(text.size() - 1, maxCharacters);
    for (qsizetype i = 0; i < looked; ++i) {
        if (text.at(i) == QLatin1Char('\n') && ++lines > maxLines) {
            end = i;
            break;
        }
    }
    if (end > maxCharacters) {
        // The last boundary between characters that fits, so that no
        // surrogate pair or combining sequence is split. The character after
        // the limit is all the finder needs to see.
        const QString head = text.first(maxCharacters + 1);
        QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, head);
        characters.setPosition(maxCharacters);
        end = characters.isAtBoundary() ? maxCharacters : characters.toPreviousBoundary();
    }
    if (end == text.size())
        return text;
    return text.first(end) + QChar(0x2026);
}

bool fits(const QString& text, qsizetype maxLines, qsizetype maxCharacters) {
    if (text.size() > maxCharacters)
        return false;
    // As cut() counts them: a closing line break starts no further line.
    return 1 + QStringView(text).first(std::max<qsizetype>(0, text.size() - 1)).count(QLatin1Char('\n')) <= maxLines;
}

} // namespace BoundedText
