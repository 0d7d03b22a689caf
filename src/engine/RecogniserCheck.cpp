/*
 * Sends half a second of silence, encoded as WAV, to the speech server through
 * Transcriber::diagnose and turns its answer into the reason the recogniser cannot run. A 503
 * answer yields the "detail" string of its JSON body, or else the body excerpt with the JSON
 * opening stripped. Any other status yields none.
 */
#include "engine/RecogniserCheck.h"

#include "audio/WavData.h"
#include "engine/Transcriber.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QList>

namespace {

// Half the sample rate, counted in samples, makes half a second of audio.
constexpr qsizetype kSilenceSamples = WavData::kSampleRate / 2;
constexpr double kTimeoutSeconds = 60;
// What a 503 body opens with before its reason.
constexpr auto kDetailOpening = R"({"detail":")";

} // namespace

namespace RecogniserCheck {

std::optional<QString> reasonOf(const Transcriber::Diagnosis& diagnosis) {
    if (diagnosis.status != kUnavailable)
        return std::nullopt;
    const QJsonDocument body = QJsonDocument::fromJson(diagnosis.bodyExcerpt.toUtf8());
    if (body.isObject() && body.object().value(QStringLiteral("detail")).isString())
        return body.object().value(QStringLiteral("detail")).toString();
    // The excerpt of a long reason is cut short and no longer parses.
    QString excerpt = diagnosis.bodyExcerpt;
    // A cut excerpt still begins with the JSON opening, so removing it and trimming leaves the
    // start of the reason.
    if (excerpt.startsWith(QLatin1String(kDetailOpening)))
        excerpt.remove(0, qsizetype(qstrlen(kDetailOpening)));
    return excerpt.trimmed();
}

QFuture<std::optional<QString>> run() {
    const QList<float> silence(kSilenceSamples, 0.0F);
    return Transcriber::diagnose(WavData::encode(silence), kTimeoutSeconds)
        .then([](const Transcriber::Diagnosis& diagnosis) { return reasonOf(diagnosis); });
}

} // namespace RecogniserCheck
