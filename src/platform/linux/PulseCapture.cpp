/*
 * Opens a PulseAudio record stream on the shared connection and hands its float frames to a tap in
 * buffers of a fixed frame count. start() makes a Session that it shares with work queued on the
 * connection. That work opens the stream once the connection is ready, or reports it unreachable,
 * and posts the outcome through answerLock and answered, which start awaits for at most kOpenWait.
 * Stream callbacks run on the connection's thread and fill pending. installTap, removeTap and stop
 * take the connection's lock before touching the session.
 */
#include "platform/linux/PulseCapture.h"

#include "platform/linux/PulseConnection.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace {

// How much the server gathers before it sends: the level meter moves at
// this pace.
constexpr pa_usec_t kFragmentUsec = 40 * PA_USEC_PER_MSEC;

QuorvaneError refused() { return {1, QStringLiteral("The microphone could not be opened.")}; }
// No server to capture from is no microphone to capture from.
QuorvaneError unreachable() { return {3, QStringLiteral("No microphone input available")}; }

} // namespace

// Held by shared_ptr so the queued opening keeps it alive if the capture goes away before the
// connection answers.
struct PulseCapture::Session {
    enum class Opening { Waiting, Open, Refused, Unreachable };

    explicit Session(const Format& format) : format(format) {}

    const Format format;

    // Under the connection's lock.
    pa_stream* stream = nullptr;
    // Set by close and checked by open, so a stop before the connection is ready leaves no stream
    // behind.
    bool closed = false;
    std::vector<float> pending; // interleaved frames not yet handed over
    Tap tap;
    // Used until a tap sets its own size.
    qsizetype framesPerBuffer = 4096;

    // The server's first answer, awaited without the connection's lock.
    std::mutex answerLock;
    std::condition_variable answered;
    // Only the first outcome is kept; answer ignores later ones.
    Opening opening = Opening::Waiting;

    void open(pa_context* context, const QByteArray& name) {
        if (closed)
            return;
        if (!context) {
            answer(Opening::Unreachable);
            return;
        }
        // pa_sample_spec_valid rejects, for example, a zero rate or more channels than the library
        // allows.
        const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, uint32_t(format.sampleRate), uint8_t(format.channelCount)};
        if (!pa_sample_spec_valid(&spec)) {
            answer(Opening::Refused);
            return;
        }
        stream = pa_stream_new(context, "Quorvane microphone", &spec, nullptr);
        if (!stream) {
            answer(Opening::Refused);
            return;
        }
        // Both callbacks get the raw session pointer; close detaches them before releasing the
        // stream.
        pa_stream_set_state_callback(stream, &Session::onState, this);
        pa_stream_set_read_callback(stream, &Session::onRead, this);
        pa_buffer_attr attributes{};
        // uint32_t(-1) leaves these sizes to the server. fragsize is set so the server sends about
        // every 40 ms; at 48000 Hz mono that is 1920 frames of 4 bytes, or 7680 bytes.
        attributes.maxlength = uint32_t(-1);
        attributes.tlength = uint32_t(-1);
        attributes.prebuf = uint32_t(-1);
        attributes.minreq = uint32_t(-1);
        attributes.fragsize = uint32_t(pa_usec_to_bytes(kFragmentUsec, &spec));
        // An empty name passes null, which records from the server's default source.
        if (pa_stream_connect_record(stream, name.isEmpty() ? nullptr : name.constData(), &attributes,
                                     PA_STREAM_ADJUST_LATENCY)
            < 0) {
            // Releases the half-made stream before reporting the refusal.
            close();
            answer(Opening::Refused);
        }
    }

    void answer(Opening outcome) {
        {
            const std::lock_guard locked(answerLock);
            if (opening != Opening::Waiting)
                return;
            opening = outcome;
        }
        // Notifying after the lock is released lets the waiter wake without contending for it.
        answered.notify_all();
    }

    Opening awaitAnswer(std::chrono::milliseconds patience) {
        std::unique_lock locked(answerLock);
        // When patience runs out the result is still Waiting.
        answered.wait_for(locked, patience, [this] { return opening != Opening::Waiting; });
        return opening;
    }

    static void onState(pa_stream* stream, void* user) {
        auto* session = static_cast<Session*>(user);
        switch (pa_stream_get_state(stream)) {
        case PA_STREAM_READY:
            session->answer(Opening::Open);
            break;
        case PA_STREAM_FAILED:
        // After Open has been answered this changes nothing, because answer keeps the first
        // outcome.
        case PA_STREAM_TERMINATED:
            session->answer(Opening::Refused);
            break;
        default:
            break;
        }
    }

    static void onRead(pa_stream*, size_t, void* user) {
        auto* session = static_cast<Session*>(user);
        session->take();
        // Only full buffers go out here; a remainder stays in pending for the next read.
        session->deliver(false);
    }

    // Moves what the server has sent into `pending`; a gap the server
    // reports in place of lost frames is left out.
    void take() {
        if (!stream)
            return;
        for (;;) {
            const void* data = nullptr;
            size_t bytes = 0;
            // A failed peek or an empty buffer ends the loop.
            if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0)
                return;
            // A null pointer with a nonzero size is a hole, which is skipped, but it must still be
            // dropped to move past it.
            if (data) {
                const auto* values = static_cast<const float*>(data);
                pending.insert(pending.end(), values, values + bytes / sizeof(float));
            }
            pa_stream_drop(stream);
        }
    }

    void deliver(bool everything) {
        const int channels = format.channelCount;
        // Worked example: with 2 channels and 9000 pending floats there are 4500 frames. A chunk
        // of 4096 sends one buffer and keeps 404 frames (808 floats). With everything set, those
        // 404 frames also go out as one short buffer.
        const qsizetype frames = qsizetype(pending.size()) / channels;
        // Clamping to 1 keeps a zero or negative size from installTap from stalling the loop.
        const qsizetype chunk = std::max<qsizetype>(1, framesPerBuffer);
        qsizetype done = 0;
        while (frames - done >= chunk || (everything && done < frames)) {
            const qsizetype count = std::min(chunk, frames - done);
            // Without a tap the frames are still counted as done and discarded.
            if (tap)
                tap(pending.data() + done * channels, count, format);
            done += count;
        }
        pending.erase(pending.begin(), pending.begin() + done * channels);
    }

    void close() {
        closed = true;
        tap = nullptr;
        pending.clear();
        if (!stream)
            return;
        pa_stream_set_state_callback(stream, nullptr, nullptr);
        pa_stream_set_read_callback(stream, nullptr, nullptr);
        pa_stream_disconnect(stream);
        pa_stream_unref(stream);
        stream = nullptr;
    }
};

// The default source is resolved once here; if the lookup gives none, the zero format makes start
// refuse.
PulseCapture::PulseCapture(PulseConnection& connection, SourceLookup lookup)
    : m_connection(connection), m_lookup(std::move(lookup)), m_source(m_lookup(std::nullopt).value_or(Source{})) {}

PulseCapture::~PulseCapture() { stop(); }

void PulseCapture::setDevice(quint32 device) {
    // An unlisted device keeps the current source; a change takes effect at the next start.
    if (std::optional<Source> source = m_lookup(device))
        m_source = std::move(*source);
}

AudioCapture::Format PulseCapture::format() const { return m_source.format; }

std::optional<QuorvaneError> PulseCapture::start() {
    // A capture that is already started reports no error.
    if (m_session)
        return std::nullopt;
    if (m_source.format.sampleRate <= 0 || m_source.format.channelCount <= 0)
        return refused();
    auto session = std::make_shared<Session>(m_source.format);
    m_session = session;
    // The work holds its own reference to the session and a copy of the name, because it may run
    // later on the connection's thread.
    m_connection.withContext([session, name = m_source.name](pa_context* context) { session->open(context, name); });
    switch (session->awaitAnswer(kOpenWait)) {
    case Session::Opening::Refused:
        stop();
        return refused();
    case Session::Opening::Unreachable:
        stop();
        return unreachable();
    // A capture still Waiting counts as started; the session keeps opening, and a later stop marks
    // it closed.
    case Session::Opening::Waiting:
    case Session::Opening::Open:
        break;
    }
    return std::nullopt;
}

void PulseCapture::installTap(qsizetype framesPerBuffer, Tap tap) {
    if (!m_session)
        return;
    // The connection's lock is taken because onRead reads tap and framesPerBuffer on the
    // connection's thread.
    const PulseConnection::Lock locked(m_connection);
    m_session->framesPerBuffer = framesPerBuffer;
    m_session->tap = std::move(tap);
}

void PulseCapture::removeTap() {
    if (!m_session)
        return;
    const PulseConnection::Lock locked(m_connection);
    // Pulls whatever the server has already sent, then hands everything over, including a short
    // last buffer.
    m_session->take();
    m_session->deliver(true);
    m_session->tap = nullptr;
}

void PulseCapture::stop() {
    // Clearing m_session first makes a second stop, or the destructor after a stop, do nothing.
    const std::shared_ptr<Session> session = std::exchange(m_session, nullptr);
    if (!session)
        return;
    const PulseConnection::Lock locked(m_connection);
    session->close();
}
