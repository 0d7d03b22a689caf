#pragma once

#include "platform/AudioPlayer.h"

class PulseConnection;

// Plays PCM WAV files (8, 16 or 32-bit integer, or 32-bit float samples) as
// streams of the program's own connection to the sound server. A stream
// always gets float samples at the sound's own rate: another speed is a
// change of tempo by SoundTouch, so the voice keeps its pitch, and the volume
// scales the samples, so the output's own volume is left alone. Sounds
// appended while one plays go to the same stream, without a gap between
// them. Nothing here waits for the server: a stream is asked for and plays
// once the server answers, and a refusal or a lost server is told through
// the player's `failed`. Made and used on the GUI thread.
class PulsePlayers : public AudioPlayer::Factory {
public:
    // `connection` carries the players' streams and must outlive every player.
    explicit PulsePlayers(PulseConnection& connection);

    std::unique_ptr<AudioPlayer> create(const QByteArray& wav) override;

private:
    PulseConnection& m_connection;
};
