#pragma once

#include "looks/Alert.h"

#include <QString>

// The question about a batch from a phone the user has not trusted. The phone
// names itself in clear and any host of the network may send under that name,
// so besides the name and the number of notes the question shows the opening
// words of the batch's first note: the user knows what they dictated, and
// tells two phones of one name apart by it. Every text from the phone is shown
// as plain text without controls or direction marks, bounded. Any thread.
namespace PairingQuestion {

// Device names longer than this, in code points, are cut before they are shown.
inline constexpr qsizetype kDeviceNameLimit = 64;
// The opening shows at most this many words and this many UTF-16 units.
inline constexpr qsizetype kOpeningWords = 8;
inline constexpr qsizetype kOpeningLimit = 60;

// `name` fit for the question: controls and direction marks removed, trimmed,
// cut at kDeviceNameLimit with "…".
QString deviceName(const QString& name);
// The opening words of `text` on one line: controls and direction marks
// removed, every run of white space one space, at most kOpeningWords words
// and kOpeningLimit units, with "…" where more follows. Empty for a text of
// white space. Looks at no more of the text than it shows.
QString openingWords(const QString& text);

// The question about `count` notes from `device` whose first opens with
// `opening` (openingWords); with `canRemember` its first button adds and
// remembers the phone, then come "Add just this once" and "Discard".
Alert alert(const QString& device, qsizetype count, const QString& opening, bool canRemember);

} // namespace PairingQuestion
