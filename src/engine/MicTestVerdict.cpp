/*
 * Turns one microphone-test take and the engine's diagnosis into what the test shows. interpret()
 * and canRepair() share kSilenceLevel, so a take that counts as silent gets the mic warning and
 * never offers the repair. report() builds the copyable text from the recorder's figures and the
 * diagnosis. buttonLabel() maps each phase to its text, and saveWav() is the only function that
 * touches disk.
 */
#include "engine/MicTestVerdict.h"

#include "platform/Wording.h"
#include "support/DurableFile.h"
#include "support/Paths.h"

#include <QStringList>

namespace MicTestVerdict {

// Checks run in a fixed order and the first match wins. An engine error comes before the silence
// check, so with peak 0.01 and an error the verdict is the red "Couldn't reach" text, not the
// orange mic hint.
Verdict interpret(float peakLevel, const Transcriber::Diagnosis& diagnosis) {
    // Waiting or a repair cannot help: the port is not the program's to use.
    if (diagnosis.heldByAnotherAccount && diagnosis.error)
        return {*diagnosis.error, Color::Red};
    if (diagnosis.error)
        return {QStringLiteral("Couldn't reach the voice engine. It may still be starting up. Wait a moment and try "
                               "again.\n(%1)")
                    .arg(*diagnosis.error),
                Color::Red};
    // Reached only with no error. A peak of 0.015 gives orange even when the engine answered 200
    // with words.
    if (peakLevel < kSilenceLevel)
        return {
            Wording::of(QStringLiteral("The mic captured almost no sound. Check System Settings \u203a Sound \u203a "
                                       "Input and speak into the right microphone.")),
            Color::Orange};
    // Here the peak is at least 0.02, so the engine got audible sound and still found no words.
    if (diagnosis.status == 200 && diagnosis.transcript.isEmpty())
        return {QStringLiteral("Your mic works and the engine is running, but it recognized no words in clear audio. "
                               "Likely a bad audio format or a damaged speech model."),
                Color::Red};
    if (diagnosis.status == 200)
        return {QStringLiteral("Everything works. Heard: \u201c%1\u201d").arg(diagnosis.transcript), Color::Green};
    // Any other status without an error, for example 404 or 500, ends here.
    return {QStringLiteral("Sound was captured, but the voice engine returned an error (HTTP %1). This points at the "
                           "speech model, not your mic.")
                .arg(diagnosis.status),
            Color::Red};
}

QString report(const Take& take, const Transcriber::Diagnosis& diagnosis, bool engineReplaced) {
    // Duration is sampleCount / kSampleRate. For example, 48000 samples gives "3.0s".
    QStringList lines{
        QStringLiteral("input device: ") + take.deviceName,
        QStringLiteral("input format: ") + take.inputFormat,
        QStringLiteral("captured: %1s, peak level %2")
            .arg(double(take.sampleCount) / kSampleRate, 0, 'f', 1)
            .arg(double(take.peakLevel), 0, 'f', 3),
    };
    if (engineReplaced)
        lines.append(QStringLiteral("engine: took connections but answered nothing, so it was restarted"));
    if (diagnosis.error) {
        lines.append(QStringLiteral("engine: unreachable (%1)").arg(*diagnosis.error));
    } else {
        lines.append(QStringLiteral("engine HTTP: %1").arg(diagnosis.status));
        // The body excerpt is shown only when there is no transcript, to show what the engine sent
        // instead.
        if (diagnosis.transcript.isEmpty()) {
            lines.append(QStringLiteral("transcript: <empty>"));
            lines.append(QStringLiteral("engine body: ") + diagnosis.bodyExcerpt);
        } else {
            lines.append(QStringLiteral("transcript: ") + diagnosis.transcript);
        }
    }
    return lines.join(QLatin1Char('\n'));
}

bool canRepair(float peakLevel, const Transcriber::Diagnosis& diagnosis) {
    if (peakLevel < kSilenceLevel || diagnosis.heldByAnotherAccount)
        return false;
    // A 200 with words gives false. A 500 or an unreachable engine gives true.
    return diagnosis.error || diagnosis.status != 200 || diagnosis.transcript.isEmpty();
}

QString buttonLabel(Phase phase, int secondsLeft) {
    switch (phase) {
    case Phase::Recording:
        return QStringLiteral("Listening\u2026 %1").arg(secondsLeft);
    case Phase::Idle:
        return QStringLiteral("Record %1 seconds and test").arg(kRecordSeconds);
    case Phase::Testing:
        return QStringLiteral("Checking the voice engine\u2026");
    case Phase::Done:
        return QStringLiteral("Run the test again");
    }
    // Reached only when phase holds a value outside the enum.
    return {};
}

std::optional<QString> saveWav(const QByteArray& wav) {
    const QString folder = Paths::applicationSupport() + QStringLiteral("/Quorvane Native/diagnostics");
    const QString path = folder + QStringLiteral("/mic-test.wav");
    // A failed write returns nullopt, not the path, because the file there may still be an earlier
    // take.
    if (const std::optional<WriteFailure> failure = DurableFile::write(path, wav)) {
        qWarning("Could not keep the microphone test's take: %s", qPrintable(failure->describe()));
        return std::nullopt;
    }
    return path;
}

} // namespace MicTestVerdict
