#pragma once

#include <QString>

// Text from outside cut to what a label or an alert shows: at most so many
// lines and UTF-16 units, cut between user-perceived characters, with "…"
// where it was cut. Looks at no more of the text than it could keep, so a
// text of megabytes costs what the shown part costs. Any thread.
namespace BoundedText {

QString cut(const QString& text, qsizetype maxLines, qsizetype maxCharacters);
// Whether cut() leaves `text` as it stands; costs a look at its line breaks.
bool fits(const QString& text, qsizetype maxLines, qsizetype maxCharacters);

} // namespace BoundedText
