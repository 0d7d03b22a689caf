#include "platform/linux/PulsePlayers.h"

#include "platform/linux/PulseConnection.h"
#include "platform/linux/TempoStream.h"
#include "platform/linux/WavPcm.h"

#include <pulse/pulseaudio.h>

#include <QLoggingCategory>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <memory>

Q_LOGGING_CATEGORY(lcPlayer, "quorvane.player")

namespace {

using Milliseconds = std::chrono::milliseconds;

// How much sound the server keeps queued ahead of what is heard: the volume
// and a pause are heard this much later, and the end is told after it.
constexpr pa_usec_t kQueuedUsec = 100 * PA_USEC_PER_MSEC;
// Past the sound still queued at the server when the end is told.
constexpr Milliseconds kDrainMargin{20};

// One stream of a player, from the request for it to its end: shared by the
// player and the connection's thread, touched under the connection's lock only.
struct Playback {
    enum class Event { Ended, Failed };

    Playback(quint64 serial, const WavPcm& pcm, qint64 frame, double tempo)
        : serial(serial), source(pcm, frame, tempo), channels(pcm.channels) {}

    // Which of the player's streams this is.
    const quint64 serial;
    TempoStream source;
    const int channels;
    float volume = 1;
    bool paused = false;
    bool draining = false;
    // Tells the player, from the connection's thread; `after` is how long the
    // output still plays. Empty once the player has let go.
    std::function<void(Event, Milliseconds after)> tell;

    pa_stream* stream = nullptr;
    // The question for what is still queued, once the sound has run out.
    pa_operation* timing = nullptr;
    bool failed = false;
    Milliseconds lastHeard{0};

    void open(pa_context* context, int rate) {
        if (!tell)
            return;
        const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, uint32_t(rate), uint8_t(channels)};
        if (!context || !pa_sample_spec_valid(&spec)) {
            fail();
            return;
        }
        stream = pa_stream_new(context, "Quorvane", &spec, nullptr);
        if (!stream) {
            fail();
            return;
        }
        pa_stream_set_state_callback(stream, &Playback::onState, this);
        pa_stream_set_write_callback(stream, &Playback::onWrite, this);
        pa_buffer_attr attributes{};
        attributes.maxlength = uint32_t(-1);
        attributes.tlength = uint32_t(pa_usec_to_bytes(kQueuedUsec, &spec));
        attributes.prebuf = uint32_t(-1);
        attributes.minreq = uint32_t(-1);
        attributes.fragsize = uint32_t(-1);
        // The time heard is what the server last told, never a guess past it:
        // an output that stalls holds the position where it is.
        const auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_AUTO_TIMING_UPDATE
                                             | (paused ? PA_STREAM_START_CORKED : 0));
        if (pa_stream_connect_playback(stream, nullptr, &attributes, flags, nullptr, nullptr) < 0)
            fail();
    }

    bool ready() const { return stream && pa_stream_get_state(stream) == PA_STREAM_READY; }

    void setPaused(bool pause) {
        paused = pause;
        if (ready())
            if (pa_operation* corked = pa_stream_cork(stream, pause ? 1 : 0, nullptr, nullptr))
                pa_operation_unref(corked);
    }

    // The time the stream has been heard for; what it was last known to be
    // once the stream has failed.
    Milliseconds heard() {
        pa_usec_t usec = 0;
        if (ready() && pa_stream_get_time(stream, &usec) >= 0)
            lastHeard = Milliseconds(qint64(usec / PA_USEC_PER_MSEC));
        return lastHeard;
    }

    void fail() {
        if (failed || !tell)
            return;
        failed = true;
        tell(Event::Failed, Milliseconds{0});
    }

    static void onState(pa_stream* stream, void* user) {
        auto* playback = static_cast<Playback*>(user);
        if (pa_stream_get_state(stream) == PA_STREAM_FAILED)
            playback->fail();
    }

    static void onWrite(pa_stream*, size_t bytes, void* user) { static_cast<Playback*>(user)->fill(bytes); }

    // Hands the server up to `bytes` of the sound, scaled to the volume, and
    // once the sound has run out asks how much of it the server still holds.
    void fill(size_t bytes) {
        (void)heard();
        if (draining)
            return;
        const size_t frameBytes = sizeof(float) * size_t(channels);
        while (bytes >= frameBytes) {
            void* data = nullptr;
            size_t room = bytes;
            if (pa_stream_begin_write(stream, &data, &room) < 0 || !data)
                return;
            auto* samples = static_cast<float*>(data);
            const qint64 frames = qint64(std::min(room, bytes) / frameBytes);
            const qint64 got = source.read(samples, frames);
            if (got <= 0) {
                pa_stream_cancel_write(stream);
                break;
            }
            std::for_each(samples, samples + got * channels, [this](float& sample) { sample *= volume; });
            pa_stream_write(stream, data, size_t(got) * frameBytes, nullptr, 0, PA_SEEK_RELATIVE);
            bytes -= size_t(got) * frameBytes;
            if (got < frames)
                break;
        }
        // What has been heard, as fresh as the server's requests for more.
        if (pa_operation* timed = pa_stream_update_timing_info(stream, nullptr, nullptr))
            pa_operation_unref(timed);
        if (source.atEnd()) {
            draining = true;
            // A sound shorter than the server's prebuffer plays now too.
            if (pa_operation* started = pa_stream_trigger(stream, nullptr, nullptr))
                pa_operation_unref(started);
            timing = pa_stream_update_timing_info(stream, &Playback::onTimed, this);
            if (!timing)
                fail();
        }
    }

    // The end comes once the server has played what it still holds.
    static void onTimed(pa_stream* stream, int success, void* user) {
        auto* playback = static_cast<Playback*>(user);
        if (playback->timing) {
            pa_operation_unref(playback->timing);
            playback->timing = nullptr;
        }
        // A stream that failed meanwhile says so through its state.
        if (!success || !playback->tell)
            return;
        const pa_timing_info* info = pa_stream_get_timing_info(stream);
        const int64_t queued = info ? std::max<int64_t>(0, info->write_index - info->read_index) : 0;
        const pa_usec_t left = pa_bytes_to_usec(uint64_t(queued), pa_stream_get_sample_spec(stream));
        playback->tell(Event::Ended, Milliseconds(qint64(left / PA_USEC_PER_MSEC)));
    }

    // Ends the stream; the connection's thread calls nothing of it afterwards.
    void close() {
        tell = nullptr;
        if (timing) {
            pa_operation_cancel(timing);
            pa_operation_unref(timing);
            timing = nullptr;
        }
        if (!stream)
            return;
        pa_stream_set_state_callback(stream, nullptr, nullptr);
        pa_stream_set_write_callback(stream, nullptr, nullptr);
        pa_stream_disconnect(stream);
        pa_stream_unref(stream);
        stream = nullptr;
    }
};

class StreamPlayer : public QObject, public AudioPlayer {
public:
    StreamPlayer(PulseConnection& connection, WavPcm pcm) : m_connection(connection), m_pcm(std::move(pcm)) {}
    ~StreamPlayer() override { drop(); }
    StreamPlayer(const StreamPlayer&) = delete;
    StreamPlayer& operator=(const StreamPlayer&) = delete;

    bool play() override {
        if (m_playback) {
            if (m_paused) {
                m_paused = false;
                const PulseConnection::Lock locked(m_connection);
                m_playback->setPaused(false);
            }
            return true;
        }
        if (m_offset >= duration())
            m_offset = heldFrom();
        return start();
    }
    void pause() override {
        if (!m_playback || m_paused)
            return;
        m_paused = true;
        const PulseConnection::Lock locked(m_connection);
        m_playback->setPaused(true);
    }
    void stop() override {
        m_finished = nullptr;
        m_failed = nullptr;
        drop();
    }
    void setVolume(float volume) override {
        m_volume = std::clamp(volume, 0.0f, 1.0f);
        if (!m_playback)
            return;
        const PulseConnection::Lock locked(m_connection);
        m_playback->volume = m_volume;
    }
    void setRate(double rate) override {
        if (rate <= 0 || rate == m_rate)
            return;
        const bool playing = isPlaying();
        drop();
        m_rate = rate;
        if (playing)
            start();
    }
    bool append(const QByteArray& wav) override {
        std::optional<WavPcm> more = WavPcm::parse(wav);
        if (!more || !more->sameFormat(m_pcm))
            return false;
        const PulseConnection::Lock locked(m_connection);
        if (m_playback && m_playback->draining)
            return false;
        // What playback has passed is let go. Nothing reads it again: a
        // restart goes on from the position, and a seek stops where the
        // sound still held begins.
        qint64 passed = position().count() * m_pcm.rate / 1000;
        if (m_playback)
            passed = std::min(passed, m_playback->source.frame());
        m_pcm.releaseBefore(passed);
        m_pcm.data.append(more->data);
        if (m_playback)
            m_playback->source.grew();
        return true;
    }
    void seek(Milliseconds position) override {
        const bool playing = isPlaying();
        drop();
        m_offset = std::clamp(position, heldFrom(), duration());
        if (playing)
            start();
    }
    Milliseconds position() const override {
        if (!m_playback)
            return m_offset;
        const PulseConnection::Lock locked(m_connection);
        return std::min(duration(), m_offset + scaled(m_playback->heard()));
    }
    Milliseconds duration() const override { return Milliseconds(m_pcm.frames() * 1000 / m_pcm.rate); }
    bool isPlaying() const override { return m_playback && !m_paused; }
    void setFinished(std::function<void()> finished) override { m_finished = std::move(finished); }
    void setFailed(std::function<void()> failed) override { m_failed = std::move(failed); }

private:
    // Asks the server for a stream that plays from the position; false when
    // it was refused at once.
    bool start() {
        const qint64 frame =
            std::clamp<qint64>(m_offset.count() * m_pcm.rate / 1000, m_pcm.releasedFrames, m_pcm.frames());
        auto playback = std::make_shared<Playback>(++m_serial, m_pcm, frame, m_rate);
        playback->volume = m_volume;
        playback->tell = [this, serial = m_serial](Playback::Event event, Milliseconds after) {
            QMetaObject::invokeMethod(
                this, [this, serial, event, after] { told(serial, event, after); }, Qt::QueuedConnection);
        };
        m_playback = playback;
        m_paused = false;
        m_connection.withContext([playback, rate = m_pcm.rate](pa_context* context) { playback->open(context, rate); });
        const PulseConnection::Lock locked(m_connection);
        if (!playback->failed)
            return true;
        drop();
        return false;
    }

    // Whether `serial` is the stream playing now.
    bool current(quint64 serial) const { return m_playback && m_playback->serial == serial; }

    void told(quint64 serial, Playback::Event event, Milliseconds after) {
        if (!current(serial))
            return;
        if (event == Playback::Event::Failed) {
            qCWarning(lcPlayer) << "the sound server refused the sound or went away";
            drop();
            // The caller may let go of this player when told.
            if (std::function<void()> failed = m_failed)
                failed();
            return;
        }
        // The server still plays what it was handed: the end is told after it.
        QTimer::singleShot(after + kDrainMargin, this, [this, serial] {
            if (!current(serial))
                return;
            drop();
            m_offset = duration();
            if (std::function<void()> finished = std::exchange(m_finished, nullptr))
                finished();
        });
    }

    // Ends the stream, keeping where playback had got to.
    void drop() {
        m_paused = false;
        if (!m_playback)
            return;
        {
            const PulseConnection::Lock locked(m_connection);
            m_offset = std::min(duration(), m_offset + scaled(m_playback->heard()));
            m_playback->close();
        }
        m_playback.reset();
    }

    // Of the sound, what the stream plays in `heard` at the player's rate.
    Milliseconds scaled(Milliseconds heard) const { return Milliseconds(qint64(double(heard.count()) * m_rate)); }
    // Where the sound still held begins.
    Milliseconds heldFrom() const { return Milliseconds(m_pcm.releasedFrames * 1000 / m_pcm.rate); }

    PulseConnection& m_connection;
    WavPcm m_pcm;
    std::shared_ptr<Playback> m_playback;
    quint64 m_serial = 0;
    bool m_paused = false;
    float m_volume = 1.0f;
    double m_rate = 1.0;
    Milliseconds m_offset{0};
    std::function<void()> m_finished;
    std::function<void()> m_failed;
};

} // namespace

PulsePlayers::PulsePlayers(PulseConnection& connection) : m_connection(connection) {}

std::unique_ptr<AudioPlayer> PulsePlayers::create(const QByteArray& wav) {
    std::optional<WavPcm> pcm = WavPcm::parse(wav);
    if (!pcm) {
        qCWarning(lcPlayer) << "not a PCM WAV file";
        return nullptr;
    }
    return std::make_unique<StreamPlayer>(m_connection, std::move(*pcm));
}
