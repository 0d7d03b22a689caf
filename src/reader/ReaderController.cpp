/*
 * Reads text aloud, either the selection or text it is given. It prepares the text, chooses a
 * voice, then synthesizes the text chunk by chunk over HTTP from the local speech server and plays
 * each chunk; a language the voices cannot speak is handed to the platform's system speech
 * instead. Each reading is a Run holding its text, voice, chunks and promise. Every new reading
 * and every halt raises m_generation, so an older run's late callbacks find it stale and abandon
 * its promise instead of touching the current one. Playback is chained through
 * m_playbackContinuation, which resumePlayback calls at a player's end or failure or when the
 * watchdog fires.
 */
#include "reader/ReaderController.h"

#include "audio/Recorder.h"
#include "dictation/DictationPeers.h"
#include "dictation/FlashMessage.h"
#include "engine/EngineHttp.h"
#include "engine/MlxServer.h"
#include "platform/Platform.h"
#include "platform/Wording.h"
#include "reader/KokoroVoice.h"
#include "reader/ReaderChunks.h"
#include "reader/ReaderLanguage.h"
#include "reader/ReaderSelection.h"
#include "reader/SpeechPreparation.h"
#include "state/AppState.h"
#include "support/Defaults.h"
#include "translator/Translator.h"

#include <QFuture>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QNetworkRequest>
#include <QPromise>
#include <QTextBoundaryFinder>

Q_LOGGING_CATEGORY(lcReader, "quorvane.reader")

namespace {

const QString kSpeechModel = QStringLiteral("mlx-community/Kokoro-82M-bf16");

int characterCount(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    // Boundaries are counted after position 0: for "ab" the finder yields 1, then 2, then -1,
    // giving 2; empty text gives 0.
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

void finishPromise(const std::shared_ptr<QPromise<void>>& promise) {
    // Several paths may end the same reading, so only the first one finishes it.
    if (!promise->future().isFinished())
        promise->finish();
}

// A reading cut short: its waiters see a cancelled future and go no further.
void abandonPromise(const std::shared_ptr<QPromise<void>>& promise) {
    if (promise->future().isFinished())
        return;
    // The future is cancelled before it is finished, so its waiters take their onCanceled branch.
    promise->future().cancel();
    promise->finish();
}

} // namespace

// The state of one reading, shared by pointer among its callbacks; it is current only while its
// generation equals m_generation.
struct ReaderController::Run {
    quint64 generation = 0;
    QString text;
    std::optional<QString> voiceOverride;
    double speed = 1.0;
    float volume = 1.0f;
    QString voice;
    QStringList chunks;
    // Audio that came while the output was winding down after its last
    // sound; played once it has.
    QList<QByteArray> held;
    // No more audio will come: the reading ends with the output's end.
    bool allQueued = false;
    // A chunk could not be played and the user was told, once for the reading.
    bool toldUnplayable = false;
    // The chunk to ask for once the one queued last starts playing.
    std::optional<qsizetype> nextChunk;
    // Shared, so the promise lives on for every callback that still holds the run.
    std::shared_ptr<QPromise<void>> promise = std::make_shared<QPromise<void>>();
};

ReaderController::Services ReaderController::Services::standard() {
    Services services;
    services.ensureEngine = [] { return MlxServer::shared().ensureReady(); };
    services.server = MlxServer::baseURL();
    services.selectedVoice = [] { return KokoroVoice::selectedID(); };
    services.readAlongWindow = [] { return Defaults::shared().boolOr(QStringLiteral("readAlongWindow"), false); };
    services.selectedText = [](QObject* context) { return ReaderSelection::read(context); };
    services.trace = [](const QString& line) { Recorder::trace(line); };
    return services;
}

ReaderController::ReaderController(AppState& state, Services services, QObject* parent)
    : QObject(parent), m_state(state), m_services(std::move(services)) {
    m_nextChunkTimer.setSingleShot(true);
    connect(&m_nextChunkTimer, &QTimer::timeout, this, [this] {
        // The request is cleared before it runs, so each timeout sends at most one request.
        if (auto request = std::exchange(m_nextRequest, nullptr))
            request();
    });
    m_watchdog.setSingleShot(true);
    // When the player never reports its end, this fires a margin after the expected end and
    // carries on as though it had.
    connect(&m_watchdog, &QTimer::timeout, this, [this] {
        qCWarning(lcReader) << "the player did not report the end of its sound; going on";
        resumePlayback();
    });
}

ReaderController::~ReaderController() {
    // Timers and the player are stopped first, so none of their callbacks reaches a controller
    // being destroyed.
    m_nextChunkTimer.stop();
    m_watchdog.stop();
    if (m_player)
        m_player->stop();
}

bool ReaderController::isStale(const RunPtr& run) const { return run->generation != m_generation; }

void ReaderController::setReading(bool reading) {
    if (m_isReading == reading)
        return;
    m_isReading = reading;
    emit isReadingChanged();
}

QFuture<void> ReaderController::readSelection() {
    if (m_peers.cancelSelectionPoll)
        m_peers.cancelSelectionPoll();
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    // A stop or another reading while the selection is read abandons this one.
    const quint64 generation = m_generation;
    m_services.selectedText(this)
        .then(this,
              [this, promise, generation](const std::optional<QString>& text) {
                  if (generation != m_generation) {
                      // An overtaken request finishes its future normally instead of cancelling
                      // it.
                      finishPromise(promise);
                      return;
                  }
                  if (!text || text->isEmpty()) {
                      trace(QStringLiteral("reader no selected text"));
                      flash(tr("No selected text found. Highlight text first."));
                      finishPromise(promise);
                      return;
                  }
                  QFuture<void> reading;
                  // The read-along window is used only when the setting, its callback and the peer
                  // are all present.
                  if (m_services.readAlongWindow && m_services.readAlongWindow() && m_peers.readAlong) {
                      // One voice at a time: the window's reading ends this one.
                      halt();
                      reading = m_peers.readAlong(*text);
                  } else {
                      reading = speak(*text);
                  }
                  // The caller's future finishes whether the reading ends or is cancelled.
                  reading.then(this, [promise] { finishPromise(promise); }).onCanceled([promise] {
                      finishPromise(promise);
                  });
              })
        .onCanceled([promise] { finishPromise(promise); });
    return promise->future();
}

QFuture<void> ReaderController::speak(const QString& text, const std::optional<QString>& voiceOverride, double speed,
                                      float volume) {
    silenceReadAlong();
    // halt raises the generation and the line below raises it again, so the new run's number
    // differs from every earlier one.
    halt();
    auto run = std::make_shared<Run>();
    run->generation = ++m_generation;
    run->text = text;
    run->voiceOverride = voiceOverride;
    run->speed = speed;
    run->volume = volume;
    run->promise->start();
    setReading(true);
    // With no engine service the reading goes on as if the engine were ready; the bool result is
    // not checked.
    QFuture<bool> engine = m_services.ensureEngine ? m_services.ensureEngine() : QtFuture::makeReadyFuture(true);
    engine.then(this, [this, run](bool) { afterEngine(run); }).onCanceled([run] { finishPromise(run->promise); });
    return run->promise->future();
}

void ReaderController::afterEngine(const RunPtr& run) {
    if (isStale(run)) {
        abandonPromise(run->promise);
        return;
    }
    const QString prepared = SpeechPreparation::prepare(run->text, m_services.readings);
    // Without a voice service, the first voice of KokoroVoice::all() is used.
    const QString selected = m_services.selectedVoice ? m_services.selectedVoice() : KokoroVoice::all().first().id;
    if (run->voiceOverride) {
        run->voice = *run->voiceOverride;
    } else {
        const std::optional<QString> language = ReaderLanguage::confidentLanguage(prepared);
        const std::optional<QString> native = ReaderLanguage::nativeVoice(prepared, selected);
        // System speech is used only when a language is confidently found, there is no native
        // voice for it, and kokoroSpeaks says no. speakWithSystemVoice starts its own run and
        // raises the generation, so this run's promise simply follows that reading's future.
        if (language && !native && !ReaderLanguage::kokoroSpeaks(*language)) {
            setReading(false);
            speakWithSystemVoice(run->text, *language)
                .then(this, [run] { finishPromise(run->promise); })
                .onCanceled(this, [run] { abandonPromise(run->promise); });
            return;
        }
        // A native voice for the text wins over the selected one.
        run->voice = native.value_or(selected);
    }
    const std::optional<QString> dominant = ReaderLanguage::dominantLanguage(prepared);
    trace(QStringList{QStringLiteral("reader voice override=") + run->voiceOverride.value_or(QStringLiteral("none")),
                      QStringLiteral("selected=") + selected, QStringLiteral("chosen=") + run->voice,
                      QStringLiteral("lang=") + dominant.value_or(QStringLiteral("nil")),
                      QStringLiteral("langCode=") + KokoroVoice::languageCode(run->voice),
                      QStringLiteral("chars=") + QString::number(characterCount(prepared))}
              .join(u' '));

    run->chunks = ReaderChunks::splitForReader(prepared);
    // Text that splits into no chunks ends the reading at once.
    if (run->chunks.isEmpty()) {
        setReading(false);
        finishPromise(run->promise);
        return;
    }
    // The volume is kept on the controller, so the players made for later chunks use it too.
    m_playbackVolume = run->volume;
    // Only the first chunk is requested now; each later one waits for the chunk before it to
    // start.
    awaitChunk(run, 0, requestChunk(run, 0));
}

QFuture<std::optional<QByteArray>> ReaderController::requestChunk(const RunPtr& run, qsizetype index) {
    return synthesize(m_services.server, SpeechPreparation::respellBrand(run->chunks[index], run->voice), run->voice,
                      run->speed);
}

void ReaderController::awaitChunk(const RunPtr& run, qsizetype index, QFuture<std::optional<QByteArray>> audio) {
    if (isStale(run)) {
        abandonPromise(run->promise);
        return;
    }
    audio
        .then(this,
              [this, run, index](const std::optional<QByteArray>& wav) {
                  // A stale run ends here, before it could flash or clear the newer run's state.
                  if (isStale(run)) {
                      abandonPromise(run->promise);
                      return;
                  }
                  // No audio means the request failed, got a status other than 200, or came back
                  // too small.
                  if (!wav) {
                      // Only a failure on the first chunk names the voice; the name comes from the
                      // voice list, or a generic phrase when the voice is not listed.
                      if (index == 0) {
                          const QString name = [&] {
                              for (const KokoroVoice& voice : KokoroVoice::all())
                                  if (voice.id == run->voice)
                                      return voice.name;
                              return tr("that voice");
                          }();
                          flash(Wording::of(tr("Could not start %@. The first use of a voice needs a moment online."))
                                    .replace(QStringLiteral("%@"), name));
                      }
                      // What is already queued still plays to its end.
                      run->allQueued = true;
                      // With nothing playing, nothing else would end the reading, so it ends here.
                      if (!m_playbackContinuation)
                          finishReading(run);
                      return;
                  }
                  // With 3 chunks, index 2 is last; index 0 sets nextChunk to 1.
                  const bool last = index + 1 >= run->chunks.size();
                  run->allQueued = last;
                  if (!last)
                      run->nextChunk = index + 1;
                  // Behind a sound still playing this chunk is appended, so the voice
                  // runs on without a gap; it starts once what the output holds is played.
                  const bool behind = m_playbackContinuation && m_player;
                  // How long until appended audio is heard, never below zero: a duration of 4000
                  // ms at position 2500 ms gives 1500 ms.
                  const std::chrono::milliseconds startsIn =
                      behind ? std::max(std::chrono::milliseconds(0), m_player->duration() - m_player->position())
                             : std::chrono::milliseconds(0);
                  // A last chunk that could not be played, with nothing else playing, leaves
                  // nothing that would end the reading.
                  if (!queueAudio(run, *wav) && last && !m_playbackContinuation)
                      finishReading(run);
                  if (last)
                      return;
                  // The next chunk is asked for when this one starts playing, so it is
                  // made while this one plays and no further ahead: a long text is
                  // neither made nor held all at once. Audio held until the output
                  // has wound down starts with the output's end, which asks then.
                  if (!behind) {
                      // This chunk started (or was skipped) just now, so the next one is asked for
                      // at once.
                      requestNextChunk(run);
                  } else if (run->held.isEmpty()) {
                      // Appended audio starts when what is ahead of it has played, so the request
                      // waits that long; held audio leaves the request to afterPlayback.
                      m_nextRequest = [this, run] { requestNextChunk(run); };
                      m_nextChunkTimer.start(startsIn);
                  }
              })
        .onCanceled(this, [run] { finishPromise(run->promise); });
}

void ReaderController::requestNextChunk(const RunPtr& run) {
    // Whichever path comes first, the timer or the end of playback, asks for the next chunk;
    // clearing here stops the other from asking again.
    m_nextChunkTimer.stop();
    m_nextRequest = nullptr;
    if (!run->nextChunk)
        return;
    // The index is taken out, so a second call finds nothing and returns.
    const qsizetype index = *std::exchange(run->nextChunk, std::nullopt);
    awaitChunk(run, index, requestChunk(run, index));
}

bool ReaderController::queueAudio(const RunPtr& run, const QByteArray& wav) {
    // With nothing playing, the chunk gets a new player of its own.
    if (!m_playbackContinuation || !m_player)
        return play(run, wav);
    // Appending only while nothing is held keeps the chunks in order; a refused append is held
    // too, and the watchdog is re-armed for the longer sound.
    if (run->held.isEmpty() && m_player->append(wav))
        armWatchdog();
    else
        run->held.append(wav);
    // Held or appended audio counts as queued; only play can report a chunk as unplayable.
    return true;
}

void ReaderController::afterPlayback(const RunPtr& run) {
    if (isStale(run)) {
        abandonPromise(run->promise);
        return;
    }
    // Audio that came while the output wound down starts it again; an
    // unplayable chunk is skipped.
    while (!run->held.isEmpty() && !m_playbackContinuation)
        play(run, run->held.takeFirst());
    // The rest is appended behind the new sound until the player refuses one.
    while (!run->held.isEmpty() && m_player && m_player->append(run->held.first())) {
        run->held.removeFirst();
        armWatchdog();
    }
    // Otherwise the next chunk's audio, when it comes, starts the output again.
    if (!m_playbackContinuation && run->allQueued)
        finishReading(run);
    else
        requestNextChunk(run);
}

void ReaderController::armWatchdog() {
    // With a duration of 3000 ms, position 1000 ms and a 500 ms margin, the watchdog fires after
    // 2500 ms.
    m_watchdog.start(std::max(std::chrono::milliseconds(0), m_player->duration() - m_player->position())
                     + m_services.watchdogMargin);
}

void ReaderController::finishReading(const RunPtr& run) {
    setReading(false);
    finishPromise(run->promise);
}

bool ReaderController::play(const RunPtr& run, const QByteArray& wav) {
    AudioPlayer::Factory* players = Platform::current().audioPlayers;
    // Without a factory, or when the player cannot be made, the chunk is skipped and the user is
    // told once.
    std::unique_ptr<AudioPlayer> player = players ? players->create(wav) : nullptr;
    if (!player) {
        qCWarning(lcReader) << "a chunk's audio cannot be played; skipping it";
        tellUnplayable(run);
        return false;
    }
    player->setVolume(m_playbackVolume);
    // Both callbacks defer to the event loop, so a continuation that replaces and destroys this
    // player runs after the player's own callback has returned.
    player->setFinished([this] { QTimer::singleShot(0, this, [this] { resumePlayback(); }); });
    player->setFailed([this, run] {
        QTimer::singleShot(0, this, [this, run] {
            // A stale run's failure is ignored, so it neither flashes nor resumes the current
            // run's playback.
            if (isStale(run))
                return;
            qCWarning(lcReader) << "the output lost a chunk; skipping it";
            tellUnplayable(run);
            resumePlayback();
        });
    });
    // Assigning the new player destroys the previous one.
    m_player = std::move(player);
    m_playbackContinuation = [this, run] { afterPlayback(run); };
    // A player that will not start still returns true: the scheduled resume runs the continuation,
    // which carries the reading on.
    if (!m_player->play()) {
        qCWarning(lcReader) << "the player did not start; skipping the chunk";
        tellUnplayable(run);
        QTimer::singleShot(0, this, [this] { resumePlayback(); });
        return true;
    }
    armWatchdog();
    return true;
}

void ReaderController::tellUnplayable(const RunPtr& run) {
    // exchange returns the earlier value, so only the first unplayable chunk of a reading is
    // flashed.
    if (std::exchange(run->toldUnplayable, true))
        return;
    flash(Wording::of(tr("That audio could not be played.")));
}

void ReaderController::resumePlayback() {
    m_watchdog.stop();
    // The continuation is cleared before it runs, so a late end report or the watchdog cannot run
    // it twice.
    if (auto continuation = std::exchange(m_playbackContinuation, nullptr))
        continuation();
}

std::optional<SystemSpeech::Voice> ReaderController::systemVoice(const QString& language) {
    SystemSpeech* speech = Platform::current().systemSpeech;
    if (!speech)
        return std::nullopt;
    // Voices are looked up by the primary subtag in lower case: "pt-BR" becomes "pt".
    const QList<SystemSpeech::Voice> candidates = speech->voices(language.section(u'-', 0, 0).toLower());
    if (candidates.isEmpty())
        return std::nullopt;
    // Quality 3 is preferred, then 2; otherwise the first voice found.
    for (int quality : {3, 2})
        for (const SystemSpeech::Voice& voice : candidates)
            if (voice.quality == quality)
                return voice;
    return candidates.first();
}

QFuture<void> ReaderController::speakWithSystemVoice(const QString& text, const QString& language) {
    silenceReadAlong();
    halt();
    auto run = std::make_shared<Run>();
    // The run gets its own generation but no chunks, since system speech takes the prepared text
    // whole.
    run->generation = ++m_generation;
    run->promise->start();
    setReading(true);
    const QString prepared = SpeechPreparation::prepare(text, m_services.readings);
    const std::optional<SystemSpeech::Voice> voice = systemVoice(language);
    if (!voice) {
        setReading(false);
        flash(Wording::of(tr("This Mac has no voice for %@."))
                  .replace(QStringLiteral("%@"), Translator::displayName(language)));
        finishPromise(run->promise);
        return run->promise->future();
    }
    trace(QStringLiteral("reader system voice lang=%1 voice=%2 quality=%3 chars=%4")
              .arg(language, voice->identifier)
              .arg(voice->quality)
              .arg(characterCount(prepared)));
    // Runs when speech ends; a run overtaken in the meantime abandons its promise instead of
    // clearing the reading state.
    m_speechContinuation = [this, run] {
        if (isStale(run)) {
            abandonPromise(run->promise);
            return;
        }
        setReading(false);
        finishPromise(run->promise);
    };
    Platform::current().systemSpeech->speak(prepared, voice->identifier,
                                            [this] { QTimer::singleShot(0, this, [this] { finishSystemSpeech(); }); });
    return run->promise->future();
}

void ReaderController::finishSystemSpeech() {
    if (auto continuation = std::exchange(m_speechContinuation, nullptr))
        continuation();
}

void ReaderController::stop() {
    // The translated reading waits on this engine piece by piece; without its
    // own run raised it would take the stop for a piece's end and go on.
    if (m_peers.abandonTranslatedReading)
        m_peers.abandonTranslatedReading();
    silenceReadAlong();
    halt();
}

void ReaderController::halt() {
    // The generation is raised first, so the continuations called below see stale runs and abandon
    // their promises.
    ++m_generation;
    m_watchdog.stop();
    m_nextChunkTimer.stop();
    m_nextRequest = nullptr;
    // The player is moved out first, so m_player is already empty while it stops.
    if (std::unique_ptr<AudioPlayer> player = std::move(m_player))
        player->stop();
    if (SystemSpeech* speech = Platform::current().systemSpeech)
        speech->stop();
    finishSystemSpeech();
    resumePlayback();
    setReading(false);
}

void ReaderController::silenceReadAlong() {
    if (m_peers.stopReadAlong)
        m_peers.stopReadAlong();
}

void ReaderController::stopEverything() {
    // Beyond stop, the translate bar and read-along window are hidden as well.
    stop();
    if (m_peers.hideTranslateBar)
        m_peers.hideTranslateBar();
    if (m_peers.hideReadAlong)
        m_peers.hideReadAlong();
}

QByteArray ReaderController::speechRequestBody(const QString& text, const QString& voice, double speed) {
    const QJsonObject body{
        {QStringLiteral("model"), kSpeechModel},
        {QStringLiteral("input"), text},
        {QStringLiteral("voice"), voice},
        {QStringLiteral("speed"), speed},
        {QStringLiteral("lang_code"), KokoroVoice::languageCode(voice)},
        {QStringLiteral("response_format"), QStringLiteral("wav")},
    };
    // The body is sent as compact JSON.
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

QFuture<std::optional<QByteArray>> ReaderController::synthesize(const QUrl& server, const QString& text,
                                                                const QString& voice, double speed) {
    QUrl url = server;
    // The speech path is appended to the server's own path with a single slash: a base path of
    // "/api/" gives "/api/v1/audio/speech".
    url.setPath(url.path().endsWith(u'/') ? url.path() + QStringLiteral("v1/audio/speech")
                                          : url.path() + QStringLiteral("/v1/audio/speech"));
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    // EngineHttp::send takes its timeout as a count of milliseconds.
    const int timeout = int(std::chrono::duration_cast<std::chrono::milliseconds>(kSynthesisTimeout).count());
    return EngineHttp::send(request, "POST", speechRequestBody(text, voice, speed), timeout)
        .then([](const HttpAnswer& answer) -> std::optional<QByteArray> {
            // Only a 200 answer whose body is longer than kMinimumSpeechBytes counts as audio.
            if (answer.transportFailed || answer.status != 200 || answer.body.size() <= kMinimumSpeechBytes)
                return std::nullopt;
            return answer.body;
        });
}

// Shows the message on the app state's bubble peer for kFlashShown.
void ReaderController::flash(const QString& message) { flashMessage(m_state, m_peers.bubble, message, kFlashShown); }

void ReaderController::trace(const QString& line) const {
    if (m_services.trace)
        m_services.trace(line);
}
