#pragma once

#include <QString>
#include <QStringView>

// Cheap looks for what every match of a clean-up pattern holds, so that a pass
// whose pattern cannot match is not run: matching a pattern costs a few tens
// of nanoseconds for each character it starts at, a look far less. Each look
// may answer yes where the pattern finds nothing, never the other way round.
// QChar::isSpace() and the patterns' \s are both Unicode's White_Space.
// Pure functions; any thread.
namespace TextHolds {

// Two blanks in a row (" {2,}").
bool doubleBlank(QStringView text);
// White space before one of , . ! ? ; : ("\s+([,.!?;:])").
bool blankBeforeMark(QStringView text);
// One of , ; : ! ? after anything but a digit and before a character that is
// neither white space nor one of `closingMarks`: where a blank may be missing.
bool markBeforeText(QStringView text, QStringView closingMarks);
// A full stop straight before a capital A to Z.
bool stopBeforeCapital(QStringView text);
// One of . ! ? with a full stop after it, maybe behind some of `closingMarks`
// and then white space.
bool stopAfterMark(QStringView text, QStringView closingMarks);
// Whether `text` holds `word`, ASCII letters and a mark after them ("www.",
// "mailto:"), its letters in any case, as QString::contains() finds it
// without regard to case. The mark is looked for first: it is the rarer.
bool markedWord(QStringView text, QLatin1String word);

} // namespace TextHolds
