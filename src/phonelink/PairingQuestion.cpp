/*
 * Prepares text that a phone sent for the pairing alert. hidden drops characters by Unicode
 * category. deviceName filters the whole name, trims it and caps it in code points. openingWords
 * walks code points only until it has its words or is one unit past the limit, joins the words
 * with single spaces and bounds the result with BoundedText::cut. alert assembles the title, body
 * and buttons from these pieces.
 */
#include "phonelink/PairingQuestion.h"

#include "looks/BoundedText.h"
#include "platform/Wording.h"

#include <QCoreApplication>

namespace {

constexpr QChar kEllipsis(0x2026);

QString translated(const char* text) { return QCoreApplication::translate("PhoneInbox", text); }

// Whether `c` is left out of what the question shows: controls, format and
// direction marks, line and paragraph separators, lone surrogates, unassigned.
bool hidden(char32_t c) {
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
    case QChar::Other_Surrogate:
    case QChar::Other_NotAssigned:
        return true;
    default:
        return false;
    }
}

// The code point of `text` at `at`, and where the next one starts.
char32_t codePointAt(const QString& text, qsizetype& at) {
    const QChar first = text.at(at++);
    // An unpaired surrogate comes back as its own unit, which hidden then drops as
    // Other_Surrogate.
    if (first.isHighSurrogate() && at < text.size() && text.at(at).isLowSurrogate())
        return QChar::surrogateToUcs4(first, text.at(at++));
    return first.unicode();
}

} // namespace

namespace PairingQuestion {

QString deviceName(const QString& name) {
    QString kept;
    for (const char32_t c : name.toUcs4()) {
        if (!hidden(c))
            kept += QString::fromUcs4(&c, 1);
    }
    // Counted after trimming: a 70-code-point name keeps its first 64, trimmed again so that no
    // space comes before the "…".
    const QList<uint> points = kept.trimmed().toUcs4();
    if (points.size() <= kDeviceNameLimit)
        return kept.trimmed();
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData()), kDeviceNameLimit).trimmed()
           + kEllipsis;
}

QString openingWords(const QString& text) {
    QString shown;
    qsizetype words = 0;
    bool inWord = false;
    bool more = false;
    // One unit past the limit is enough for the cut to see that it must cut.
    for (qsizetype at = 0; at < text.size() && shown.size() <= kOpeningLimit;) {
        const char32_t c = codePointAt(text, at);
        // A space only ends the word; the separator is added when the next word starts, so "  a \t
        // b " gives "a b".
        if (QChar::isSpace(c)) {
            inWord = false;
            continue;
        }
        if (hidden(c))
            continue;
        if (!inWord) {
            // The ninth word's first character sets `more` and stops the walk.
            if (words == kOpeningWords) {
                more = true;
                break;
            }
            if (words++ > 0)
                shown += QLatin1Char(' ');
            inWord = true;
        }
        shown += QString::fromUcs4(&c, 1);
    }
    const QString bounded = BoundedText::cut(shown, 1, kOpeningLimit);
    // The "…" is added only when words were dropped and the cut left the text unchanged; otherwise
    // the cut's result is returned as it stands.
    return more && bounded == shown ? shown + kEllipsis : bounded;
}

Alert alert(const QString& device, qsizetype count, const QString& opening, bool canRemember) {
    Alert question;
    question.title = translated("Notes from %1").arg(Wording::of(device));
    // "1 note" for one, with "s" otherwise, so a count of 0 reads "0 notes".
    question.text = QString::number(count) + QStringLiteral(" note") + (count == 1 ? QString() : QStringLiteral("s"))
                    + Wording::of(QStringLiteral(" arrived from an iPhone this Mac has not seen before. Are they "
                                                 "yours?"));
    if (!opening.isEmpty())
        question.text += QStringLiteral("\n\n") + translated("The first begins: \u201C%1\u201D").arg(opening);
    if (canRemember)
        question.buttons.append(Wording::of(translated("Add and remember this iPhone")));
    question.buttons.append(translated("Add just this once"));
    question.buttons.append(translated("Discard"));
    return question;
}

} // namespace PairingQuestion
