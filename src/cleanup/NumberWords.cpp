/*
 * Fixed lookup tables that turn spoken English number words into values, plus two helpers built on
 * them: a membership test for cardinal words and the English suffix for a written ordinal. Each
 * table is a function-local static, so it is built once on first use, and C++ guarantees that
 * first build is thread-safe. Only cardinal words map to numbers. Ordinal words map to their
 * cardinal word, so a caller gets an ordinal's value by looking it up twice.
 */
#include "cleanup/NumberWords.h"

namespace NumberWords {

// Covers zero to nineteen and the round tens from twenty to ninety only. A compound such as
// "twenty five" has no entry, so it must be built from two lookups.
const WordTable<qint64>& units() {
    static const WordTable<qint64> table = {
        {"zero", 0},      {"one", 1},       {"two", 2},       {"three", 3},    {"four", 4},     {"five", 5},
        {"six", 6},       {"seven", 7},     {"eight", 8},     {"nine", 9},     {"ten", 10},     {"eleven", 11},
        {"twelve", 12},   {"thirteen", 13}, {"fourteen", 14}, {"fifteen", 15}, {"sixteen", 16}, {"seventeen", 17},
        {"eighteen", 18}, {"nineteen", 19}, {"twenty", 20},   {"thirty", 30},  {"forty", 40},   {"fifty", 50},
        {"sixty", 60},    {"seventy", 70},  {"eighty", 80},   {"ninety", 90}};
    return table;
}

// The multipliers that follow a spoken count. The values are qint64 because one trillion (10^12)
// is larger than a 32-bit int can hold.
const WordTable<qint64>& scales() {
    static const WordTable<qint64> table = {{"hundred", 100},
                                            {"thousand", 1000},
                                            {"million", 1000000},
                                            {"billion", 1000000000},
                                            {"trillion", 1000000000000}};
    return table;
}

// The words spoken one digit at a time. "oh" counts as 0 here but is not in units(), so
// isNumberWord("oh") is false. There are no tens here, so "twenty" is not a digit.
const WordTable<int>& spelledDigits() {
    static const WordTable<int> table = {{"zero", 0}, {"oh", 0},  {"one", 1},   {"two", 2},   {"three", 3}, {"four", 4},
                                         {"five", 5}, {"six", 6}, {"seven", 7}, {"eight", 8}, {"nine", 9}};
    return table;
}

// Each value is a cardinal word that is itself a key of units() or scales(). For example,
// "twelfth" gives "twelve", which units() gives as 12, and "hundredth" gives "hundred", which
// scales() gives as 100. Compound ordinals such as "twenty first" are not listed; only their last
// word is.
const WordTable<QString>& ordinals() {
    static const WordTable<QString> table = {{"first", "one"},
                                             {"second", "two"},
                                             {"third", "three"},
                                             {"fourth", "four"},
                                             {"fifth", "five"},
                                             {"sixth", "six"},
                                             {"seventh", "seven"},
                                             {"eighth", "eight"},
                                             {"ninth", "nine"},
                                             {"tenth", "ten"},
                                             {"eleventh", "eleven"},
                                             {"twelfth", "twelve"},
                                             {"thirteenth", "thirteen"},
                                             {"fourteenth", "fourteen"},
                                             {"fifteenth", "fifteen"},
                                             {"sixteenth", "sixteen"},
                                             {"seventeenth", "seventeen"},
                                             {"eighteenth", "eighteen"},
                                             {"nineteenth", "nineteen"},
                                             {"twentieth", "twenty"},
                                             {"thirtieth", "thirty"},
                                             {"fortieth", "forty"},
                                             {"fiftieth", "fifty"},
                                             {"sixtieth", "sixty"},
                                             {"seventieth", "seventy"},
                                             {"eightieth", "eighty"},
                                             {"ninetieth", "ninety"},
                                             {"hundredth", "hundred"},
                                             {"thousandth", "thousand"},
                                             {"millionth", "million"},
                                             {"billionth", "billion"},
                                             {"trillionth", "trillion"}};
    return table;
}

// True only for the cardinal words in units() and scales(). Ordinal words and the digit-only "oh"
// give false.
bool isNumberWord(const QString& word) { return units().contains(word) || scales().contains(word); }

// The teens are checked before the last digit because 11, 12 and 13 take "th" even though they end
// in 1, 2 or 3. Traced: 112 has lastTwo 12, so it gets "th"; 21 ends in 1, so it gets "st"; 103
// has lastTwo 3 and ends in 3, so it gets "rd".
QString ordinalSuffix(qint64 number) {
    const qint64 lastTwo = number % 100;
    if (lastTwo >= 11 && lastTwo <= 13)
        return QStringLiteral("th");
    switch (number % 10) {
    case 1:
        return QStringLiteral("st");
    case 2:
        return QStringLiteral("nd");
    case 3:
        return QStringLiteral("rd");
    default:
        return QStringLiteral("th");
    }
}

} // namespace NumberWords
