// The chat request to the local language-model server and the reading of its reply.
#include "cleanup/CleanupEngine.h"

#include "cleanup/GuiThread.h"
#include "cleanup/TextCleanup.h"
#include "engine/EngineHttp.h"
#include "engine/LlmServer.h"
#include "stores/DictionaryStore.h"
#include "support/Defaults.h"
#include "support/Text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPromise>

#include <memory>

// Built once on first call. runLocalLLMClean resolves the relative chat path against this base.
// The base has no path of its own, so the endpoint sits at the server root.
QUrl CleanupEngine::llmBaseURL() {
    static const QUrl url(QStringLiteral("http://127.0.0.1:50062"));
    return url;
}

// Each sentence starts with a space because systemText appends it directly after the instruction
// text. Smart breaks out of the switch to the shared return below it, so any value not handled
// above also gets the smart sentence.
QString CleanupEngine::numberSentence(NumberStyle style) {
    switch (style) {
    case NumberStyle::Words:
        return QStringLiteral(" Write all numbers as spoken words; never convert them to digits.");
    case NumberStyle::Digits:
        return QStringLiteral(" Write spoken numbers as digits wherever it reads naturally, including prices, "
                              "percentages, times, versions, and counts.");
    case NumberStyle::Smart:
        break;
    }
    return QStringLiteral(" Write spoken numbers as digits where the meaning is clear (prices, percentages, "
                          "decimals, times, versions); keep small counts and fixed phrases as words.");
}

// Reads the shared setting on every call and falls back to "smart" when it is unset, so a change
// takes effect on the next request.
NumberStyle CleanupEngine::numberStyleSetting() {
    return numberStyleFromString(Defaults::shared().stringOr(QStringLiteral("numberStyle"), QStringLiteral("smart")));
}

// An explicit style from the caller wins. The stored setting is read only when none is given.
QString CleanupEngine::numberInstruction(std::optional<NumberStyle> style) {
    return numberSentence(style.value_or(numberStyleSetting()));
}

// The system prompt is assembled in a fixed order: base instructions (polish when aggressive,
// clean otherwise), the number sentence, a style line, and a dictionary sentence closed with a
// full stop. For example, aggressive false, instruction "  formal " and no dictionary words give
// the clean instructions, then the smart or chosen number sentence, then "\nStyle for this text,
// ...: formal". A blank instruction adds no style line.
QString CleanupEngine::systemText(bool aggressive, const QString& instruction, std::optional<NumberStyle> numbers,
                                  const QStringList& dictionaryWords) {
    QString text = aggressive ? polishInstructions() : cleanInstructions();
    text += numberInstruction(numbers);
    const QString style = instruction.trimmed();
    if (!style.isEmpty())
        text += QStringLiteral("\nStyle for this text, applied only to wording and punctuation: ") + style;
    if (!dictionaryWords.isEmpty())
        text += QLatin1Char('\n') + dictionarySentence(dictionaryWords) + QLatin1Char('.');
    return text;
}

// Messages go in this order: the system prompt, then each example as a user/assistant pair, then
// the transcript as the last user message, so the model answers the transcript after seeing the
// examples. The stop strings end generation as soon as the model emits any of those markers.
QByteArray CleanupEngine::llmRequestBody(const QString& model, const QString& systemText, const QString& text) {
    const auto message = [](const char* role, const QString& content) {
        return QJsonObject{{QStringLiteral("role"), QLatin1String(role)}, {QStringLiteral("content"), content}};
    };
    QJsonArray messages{message("system", systemText)};
    for (const auto& [raw, cleaned] : cleanupExamples()) {
        messages.append(message("user", raw));
        messages.append(message("assistant", cleaned));
    }
    messages.append(message("user", text));
    const QJsonObject body{
        {QStringLiteral("model"), model},
        {QStringLiteral("messages"), messages},
        {QStringLiteral("temperature"), 0.2},
        {QStringLiteral("max_tokens"), 2048},
        {QStringLiteral("stop"), QJsonArray{QStringLiteral("<tool_call"), QStringLiteral("<think>"),
                                            QStringLiteral("<|im_end|>"), QStringLiteral("</out>")}},
    };
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

// Returns nothing for a status other than 200, a body that is not a JSON object, an empty choices
// array, or a first choice whose message content is not a string. Any of these sends tryServer to
// the rules-only clean.
std::optional<QString> CleanupEngine::llmReplyText(int httpStatus, const QByteArray& body, const QString& text) {
    if (httpStatus != 200)
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(body);
    // This is read before the object check. For a non-object document, object() is empty, so
    // choices is empty too and the check below still rejects it.
    const QJsonArray choices = document.object().value(QStringLiteral("choices")).toArray();
    if (!document.isObject() || choices.isEmpty())
        return std::nullopt;
    const QJsonValue content =
        choices.first().toObject().value(QStringLiteral("message")).toObject().value(QStringLiteral("content"));
    if (!content.isString())
        return std::nullopt;
    const QString reply = stripLeadingLabel(stripModelArtifacts(content.toString().trimmed()).trimmed());
    // A reply far shorter or longer than the transcript dropped or invented content.
    const qsizetype spoken = Text::graphemeCount(text);
    const qsizetype answered = Text::graphemeCount(reply);
    // Lengths are counted in graphemes and both bounds are strict. For a 30-grapheme transcript, a
    // reply is kept only when it has 11 to 59 graphemes (10 < n < 60). An empty transcript gives 0
    // < n < 0, so it never yields a reply.
    if (!(spoken / 3 < answered && answered < 2 * spoken))
        return std::nullopt;
    return reply;
}

// The body is built on the calling thread. The send itself is started on the GUI thread and
// registered in m_modelRequests, so the engine's destructor can cancel it. The promise is shared
// so that the continuation, which outlives this call, can finish it. Every answered request
// resolves to a value, empty when the reply is refused.
QFuture<std::optional<QString>> CleanupEngine::runLocalLLMClean(const QString& text, bool aggressive,
                                                                const QString& instruction,
                                                                std::optional<NumberStyle> numbers) {
    auto promise = std::make_shared<QPromise<std::optional<QString>>>();
    promise->start();
    const QByteArray body = llmRequestBody(
        LlmServer::model(), systemText(aggressive, instruction, numbers, DictionaryStore::canonicals()), text);
    runOnGuiThread(this, [this, promise, body, text] {
        QNetworkRequest request(llmBaseURL().resolved(QUrl(QStringLiteral("v1/chat/completions"))));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        EngineHttp::send(request, "POST", body, int(llmTimeout().count()), m_modelRequests)
            .then(this, [promise, text](const HttpAnswer& answer) {
                // A transport failure has no status and gives no text.
                std::optional<QString> cleaned = llmReplyText(answer.status, answer.body, text);
                // Post-processing runs only on a reply that passed the checks, and it is given no
                // number style.
                if (cleaned)
                    cleaned = TextCleanup::postProcess(*cleaned, std::nullopt);
                promise->addResult(std::move(cleaned));
                promise->finish();
            });
    });
    return promise->future();
}
