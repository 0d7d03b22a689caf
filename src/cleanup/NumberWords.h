#pragma once

#include "cleanup/WordTable.h"

#include <QString>

// The English words of spoken numbers, lower case. Shared by the number pass and
// the spoken-address pass so that both read "eighty seven" the same way.
namespace NumberWords {

// "zero" … "nineteen" and the tens "twenty" … "ninety".
const WordTable<qint64>& units();
// "hundred" … "trillion".
const WordTable<qint64>& scales();
// The words of single digits, "oh" included: "zero"/"oh" … "nine".
const WordTable<int>& spelledDigits();
// An ordinal word ("first", "twentieth", "hundredth") → its cardinal word
// ("one", "twenty", "hundred").
const WordTable<QString>& ordinals();

bool isNumberWord(const QString& word);
// The written suffix of an ordinal number: 1 → "st", 12 → "th", 22 → "nd".
QString ordinalSuffix(qint64 number);

} // namespace NumberWords
