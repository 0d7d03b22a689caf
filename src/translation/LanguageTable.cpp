/*
 * Builds the rows of the language table. Its codes are the talk languages followed by the
 * translation catalog's candidates not already among them. Each row records whether it can be
 * talked, read aloud (with one of the program's own voices or with a system voice found by a query
 * in the background), translated into, and whether it has its own voice. Rows are sorted with
 * complete rows first, then by display name.
 */
#include "translation/LanguageTable.h"

#include "platform/Platform.h"
#include "platform/SystemSpeech.h"
#include "support/WorkerPool.h"
#include "translator/TranslationCatalog.h"
#include "translator/Translator.h"

#include <algorithm>

namespace LanguageTable {

namespace {

// Gives the lower-case part before the first dash: "zh-Hans" gives "zh" and "pt" gives "pt". A
// code with no non-empty piece, such as "-", comes back unchanged.
QString baseOf(const QString& code) {
    const QStringList pieces = code.split(QLatin1Char('-'), Qt::SkipEmptyParts);
    return pieces.isEmpty() ? code : pieces.first().toLower();
}

} // namespace

const QStringList& talkLanguages() {
    static const QStringList codes =
        QStringLiteral("bg hr cs da nl en et fi fr de el hu it lv lt mt pl pt ro ru sk sl es sv uk")
            .split(QLatin1Char(' '));
    return codes;
}

const QStringList& ownVoiceLanguages() {
    static const QStringList codes = QStringLiteral("en es fr it pt").split(QLatin1Char(' '));
    return codes;
}

// Keeps the talk languages' order, then appends each candidate not yet listed. "en" is not added
// twice, and "zh-Hans" comes after "uk".
QStringList allCodes() {
    QStringList codes = talkLanguages();
    for (const QString& code : TranslationCatalog::candidates())
        if (!codes.contains(code))
            codes.append(code);
    return codes;
}

// The future is created on the first call only, with the speech service captured then. Every later
// call returns that same future.
QFuture<QSet<QString>> voiceLanguages() {
    // Each question waits for speech-dispatcher: the whole round runs on a worker.
    static const QFuture<QSet<QString>> asked = WorkerPool::run([speech = Platform::current().systemSpeech] {
        QSet<QString> found;
        if (!speech)
            return found;
        for (const QString& code : allCodes()) {
            const QString base = baseOf(code);
            // Each base language is asked about once, so "zh-Hans" and "zh-Hant" cause a single
            // question for "zh".
            if (!found.contains(base) && !speech->voices(base).isEmpty())
                found.insert(base);
        }
        return found;
    });
    return asked;
}

bool canRead(const QString& code, const QSet<QString>& voices) {
    return ownVoiceLanguages().contains(code) || voices.contains(baseOf(code));
}

QList<Row> build(const QSet<QString>& voices, const QStringList& translatedInto) {
    QList<Row> rows;
    for (const QString& code : allCodes()) {
        rows.append({code, Translator::displayName(code), talkLanguages().contains(code), canRead(code, voices),
                     translatedInto.contains(code), ownVoiceLanguages().contains(code)});
    }
    // The sort is stable, so rows with equal completeness and equal names keep the order that
    // allCodes gave them.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        if (a.complete() != b.complete())
            return a.complete();
        return a.name < b.name;
    });
    return rows;
}

qsizetype completeCount(const QList<Row>& rows) {
    return std::count_if(rows.begin(), rows.end(), [](const Row& row) { return row.complete(); });
}

} // namespace LanguageTable
