#pragma once

#include <QStringList>

#include <optional>

// Reads a run of English number words ("twenty five hundred", "one billion five
// million") as the one number it says. A run is one number only when it is
// well formed: a units word joins the word before it only as tens and ones
// ("twenty five"); "hundred" takes 1 to 99 before it; each scale of a
// thousand or more is smaller than the one before it and takes the number
// since that one; a scale with no number before it opens the run ("hundred
// and five", "thousand two hundred"); "zero" stands alone. "five six hundred"
// or "one one thousand" says no one number: adding its words up would type a
// number nobody said. Pure; any thread.
namespace SpokenNumber {

struct Reading {
    // The number, or none when the words are not one well-formed number or it
    // does not fit in 64 bits.
    std::optional<qint64> value;
    // How many words from the start form a well-formed number: all of them
    // when `value` is there, else the index of the first word that breaks it.
    qsizetype wellFormedWords = 0;
};

// `words` are number words, lower case (keys of NumberWords::units() and
// scales()); any other word breaks the number.
Reading read(const QStringList& words);

} // namespace SpokenNumber
