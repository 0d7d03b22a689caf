"""Numbers the recogniser writes in digits ("$80", "25%", "3.14", "1st",
"7:30"), written back as the words a speaker says for them. The program's
clean-up decides itself, by the user's number style, which spoken numbers
become digits; it is handed what was said, as words, as it always was."""

import re

_UNITS = ["zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine", "ten", "eleven", "twelve",
          "thirteen", "fourteen", "fifteen", "sixteen", "seventeen", "eighteen", "nineteen"]
_TENS = ["", "", "twenty", "thirty", "forty", "fifty", "sixty", "seventy", "eighty", "ninety"]
_SCALES = [(10 ** 12, "trillion"), (10 ** 9, "billion"), (10 ** 6, "million"), (1000, "thousand")]
_ORDINAL_ENDINGS = {"one": "first", "two": "second", "three": "third", "five": "fifth", "eight": "eighth",
                    "nine": "ninth", "twelve": "twelfth"}
# Numbers too long to be said as one are said digit by digit, and so are runs
# of five digits or more written without grouping commas (telephone numbers,
# codes): an amount that large is written with them.
_LONGEST_SAID = 10 ** 15
_LONGEST_UNGROUPED = 4

_NUMBER = re.compile(
    r"(?P<currency>\$)?(?P<number>\d{1,3}(?:,\d{3})+|\d+)(?:\.(?P<decimals>\d+))?"
    r"(?:(?P<ordinal>st|nd|rd|th)\b|(?P<percent>%)|(?P<plural>'?s)\b|(?P<scale> (?:thousand|million|billion|trillion)\b))?")
_TIME = re.compile(r"\b(?P<hours>\d{1,2}):(?P<minutes>\d{2})\b")
# The model writes "per cent" as often as "percent": one word, as the clean-up
# knows it.
_PER_CENT = re.compile(r"\b([Pp])er cent\b")
# Digits said one by one that the model lists with commas, one by one ("four,
# one, five") or in groups as a telephone number is written ("two zero, two
# five five five zero, one nine eight"): a listing of three digits or more is a
# number said digit by digit, written as the one run that was said. An "Oh,"
# that opens it is the speaker's exclamation, not a zero.
_DIGIT_WORD = r"(?:[Zz]ero|[Oo]h|[Oo]ne|[Tt]wo|[Tt]hree|[Ff]our|[Ff]ive|[Ss]ix|[Ss]even|[Ee]ight|[Nn]ine)"
_DIGIT_GROUP = r"%s(?: %s)*" % (_DIGIT_WORD, _DIGIT_WORD)
_LISTED_DIGITS = re.compile(r"\b(?![Oo]h,)%s(?:, %s)+\b" % (_DIGIT_GROUP, _DIGIT_GROUP))
_SHORTEST_LISTING = 3
# The model's mark after the last of such a run ("one two.") would keep that
# digit out of the number the clean-up joins the run into; the clean-up ends
# the sentence itself, as it always did for text without punctuation.
_DIGITS_MARKED = re.compile(r"\b(%s(?: %s){2,})[.,!?;:]+(?=\s|$)" % (_DIGIT_WORD, _DIGIT_WORD))
# Digits in groups joined by hyphens (415-555-1212) are said digit by digit.
_GROUPED_DIGITS = re.compile(r"\b\d+(?:-\d+)+\b")


def cardinal(value):
    """`value` (0 <= value < 10**15) as words: 1205 gives "one thousand two hundred five"."""
    if value < 20:
        return _UNITS[value]
    if value < 100:
        return _TENS[value // 10] + ("" if value % 10 == 0 else " " + _UNITS[value % 10])
    if value < 1000:
        rest = value % 100
        return _UNITS[value // 100] + " hundred" + ("" if rest == 0 else " " + cardinal(rest))
    for size, name in _SCALES:
        if value >= size:
            rest = value % size
            return cardinal(value // size) + " " + name + ("" if rest == 0 else " " + cardinal(rest))
    raise ValueError(value)


def year(value):
    """A four-digit number as a year is said: 1984 "nineteen eighty four",
    2024 "twenty twenty four", 2005 "two thousand five", 1900 "nineteen hundred"."""
    high, low = divmod(value, 100)
    if 2000 <= value < 2010:
        return cardinal(value)
    if low == 0:
        return cardinal(high) + " hundred"
    return cardinal(high) + " " + ("oh " + _UNITS[low] if low < 10 else cardinal(low))


def ordinal(words):
    last = words.split(" ")[-1]
    if last in _ORDINAL_ENDINGS:
        spoken = _ORDINAL_ENDINGS[last]
    elif last.endswith("y"):
        spoken = last[:-1] + "ieth"
    else:
        spoken = last + "th"
    return " ".join(words.split(" ")[:-1] + [spoken])


def _digits(text):
    return " ".join(_UNITS[int(digit)] for digit in text)


def _number_words(match):
    text = match.group("number").replace(",", "")
    value = int(text)
    ungrouped = "," not in match.group("number") and len(text) > _LONGEST_UNGROUPED
    if len(text) > 1 and text.startswith("0") or value >= _LONGEST_SAID or ungrouped and not match.group("currency"):
        words = _digits(text)
    elif (len(text) == 4 and "," not in match.group("number") and not match.group("currency")
          and not match.group("decimals") and not match.group("percent") and not match.group("scale")
          and 1100 <= value <= 2099):
        words = year(value)
    else:
        words = cardinal(value)
    decimals = match.group("decimals")
    if match.group("currency"):
        return _money(words, decimals, match.group("scale"))
    if decimals:
        words += " point " + _digits(decimals)
    if match.group("scale"):
        words += match.group("scale")
    if match.group("ordinal"):
        words = ordinal(words)
    elif match.group("percent"):
        words += " percent"
    elif match.group("plural"):
        words = words[:-1] + "ies" if words.endswith("y") else words + "s"
    return words


def _money(words, decimals, scale):
    if scale:
        return words + (" point " + _digits(decimals) if decimals else "") + scale + " dollars"
    said = words + (" dollar" if words == "one" else " dollars")
    if decimals:
        cents = int((decimals + "0")[:2])
        if cents:
            said += " and " + cardinal(cents) + (" cent" if cents == 1 else " cents")
    return said


def _listed_digits(match):
    listing = match.group(0)
    return listing.replace(",", "") if len(listing.split()) >= _SHORTEST_LISTING else listing


def _time_words(match):
    hours, minutes = int(match.group("hours")), int(match.group("minutes"))
    if hours > 23 or minutes > 59:
        return match.group(0)
    if minutes == 0:
        return cardinal(hours) + " o'clock"
    return cardinal(hours) + " " + ("oh " + _UNITS[minutes] if minutes < 10 else cardinal(minutes))


def spoken(text):
    """`text` with every number written in digits written as it is said."""
    text = _GROUPED_DIGITS.sub(lambda match: " ".join(_digits(group) for group in match.group(0).split("-")), text)
    text = _TIME.sub(_time_words, text)
    text = _NUMBER.sub(_number_words, text)
    text = _PER_CENT.sub(lambda match: match.group(1) + "ercent", text)
    text = _LISTED_DIGITS.sub(_listed_digits, text)
    return _DIGITS_MARKED.sub(r"\1", text)
