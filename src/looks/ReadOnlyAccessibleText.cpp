/*
 * Answers a screen reader's text queries from readOnlyText, read anew on each call and clamped
 * into its length; selections are always empty and the attributes cover the whole text as one run.
 */
#include "looks/ReadOnlyAccessibleText.h"

#include <algorithm>

QString ReadOnlyAccessibleText::text(int startOffset, int endOffset) const {
    const QString words = readOnlyText();
    // A negative end means the end of the words: for 5 letters, text(2, -1) gives letters 2 to 4,
    // and text(4, 2) clamps start to 2 and gives an empty string.
    const int end = endOffset < 0 ? int(words.size()) : std::clamp(endOffset, 0, int(words.size()));
    const int start = std::clamp(startOffset, 0, end);
    return words.mid(start, end - start);
}

int ReadOnlyAccessibleText::characterCount() const { return int(readOnlyText().size()); }

void ReadOnlyAccessibleText::selection(int, int* startOffset, int* endOffset) const {
    *startOffset = 0;
    *endOffset = 0;
}

QString ReadOnlyAccessibleText::attributes(int, int* startOffset, int* endOffset) const {
    // The words are one run, without attributes.
    *startOffset = 0;
    *endOffset = characterCount();
    return QString();
}
