// Playback of a reading: the player, the ticker that publishes its position,
// the transport's play, pause, skip and scrub, the speed.
#include "reader/ReaderWindowController.h"

#include "platform/AudioPlayer.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

double seconds(std::chrono::milliseconds time) { return double(time.count()) / 1000.0; }

std::chrono::milliseconds milliseconds(double seconds) {
    // Rounds to the nearest millisecond, halves away from zero: 1.2345 s gives 1234.5, then 1235
    // ms.
    return std::chrono::milliseconds(qint64(std::llround(seconds * 1000.0)));
}

} // namespace

void ReaderWindowController::startPlayback(const QByteArray& wav) {
    m_wav = wav;
    // The serial moves before anything can fail, so a save begun earlier sees its audio replaced
    // even when this reading cannot play.
    ++m_audioSerial;
    AudioPlayer::Factory* players = m_services.players ? m_services.players() : nullptr;
    std::unique_ptr<AudioPlayer> player = players ? players->create(wav) : nullptr;
    if (!player) {
        setStatus(kCouldNotPlay);
        return;
    }
    AudioPlayer* raw = player.get();
    // An end or a failure of a player already replaced says nothing about this one.
    player->setFinished([this, raw] {
        // Queued, so the handler runs later on the controller's thread, outside the player's own
        // callback.
        QMetaObject::invokeMethod(
            this,
            [this, raw] {
                if (m_player.get() == raw)
                    playerFinished();
            },
            Qt::QueuedConnection);
    });
    player->setFailed([this, raw] {
        QMetaObject::invokeMethod(
            this,
            [this, raw] {
                if (m_player.get() == raw)
                    playerFailed();
            },
            Qt::QueuedConnection);
    });
    // The kept speed is set before playing, so a new reading starts at it.
    player->setRate(m_rate);
    m_player = std::move(player);
    if (!startPlayer()) {
        // Nothing would ever end a player that never started: the reading
        // stays without one, as when the audio cannot be loaded.
        m_player.reset();
        emit stateChanged();
    }
}

bool ReaderWindowController::startPlayer() {
    // A refused start leaves the player in place, and the play button can try again.
    if (!m_player->play()) {
        setPlaying(false);
        setStatus(kCouldNotPlay);
        return false;
    }
    // Only the play error is cleared; any other status stays.
    if (m_status == kCouldNotPlay)
        setStatus(std::nullopt);
    setPlaying(true);
    m_ticker.start();
    return true;
}

void ReaderWindowController::stopPlayback() {
    m_ticker.stop();
    if (m_player) {
        m_player->stop();
        m_player.reset();
        emit stateChanged();
    }
    setPlaying(false);
    setCurrentTime(0);
}

void ReaderWindowController::playerFailed() {
    m_ticker.stop();
    setPlaying(false);
    setStatus(kCouldNotPlay);
}

void ReaderWindowController::playerFinished() {
    setPlaying(false);
    // Jumps to the timeline's duration, not the player's.
    setCurrentTime(m_timeline.duration);
}

void ReaderWindowController::tick() {
    if (m_player)
        setCurrentTime(seconds(m_player->position()));
}

void ReaderWindowController::seekToWord(int index) {
    if (index < 0 || index >= m_timeline.words.size())
        return;
    if (!m_player)
        return;
    // Scrubs first, so a paused reading resumes from the word's start.
    scrub(m_timeline.words[index].start);
    if (!m_isPlaying)
        togglePlayback();
}

void ReaderWindowController::setRate(double rate) {
    // Exact comparison: setting the same rate emits nothing.
    if (rate == m_rate)
        return;
    m_rate = rate;
    if (m_player)
        m_player->setRate(rate);
    emit stateChanged();
}

void ReaderWindowController::togglePlayback() {
    if (!m_player)
        return;
    if (m_player->isPlaying()) {
        m_player->pause();
        setPlaying(false);
    } else {
        startPlayer();
    }
}

void ReaderWindowController::skip(double step) {
    if (!m_player)
        return;
    scrub(m_timeline.seek(seconds(m_player->position()), step));
}

void ReaderWindowController::scrub(double time) {
    if (!m_player)
        return;
    const double duration = seconds(m_player->duration());
    // Clamps into [0, duration]: 12 s on a 10 s reading seeks to 10000 ms, and -3 s seeks to 0.
    // The shown time is then read back from the player.
    m_player->seek(milliseconds(std::max(0.0, std::min(time, duration))));
    setCurrentTime(seconds(m_player->position()));
}
