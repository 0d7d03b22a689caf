/*
 * Captures the microphone through QAudioSource, using a thread of its own for each session. Float
 * or Int16 samples become interleaved floats, which are handed to the installed tap in chunks of
 * framesPerBuffer frames. start() queues the opening on that thread and waits up to kOpenWait for
 * it. removeTap() drains what is left before the tap goes. stop() clears the tap, queues close(),
 * and waits for the thread only when the opening had ended. A process-wide count of capture
 * threads lets waitForThreads() wait until all of them have ended.
 */
#include "platform/linux/QtAudioCapture.h"

#include <QAudioSource>
#include <QMediaDevices>
#include <QMutex>
#include <QSemaphore>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

// How many capture threads have not yet ended. Never destroyed: a thread may
// end after every destructor has run.
class RunningThreads {
public:
    static RunningThreads& instance() {
        static auto* threads = new RunningThreads;
        return *threads;
    }

    void started() {
        const std::lock_guard locked(m_lock);
        ++m_count;
    }
    void ended() {
        {
            const std::lock_guard locked(m_lock);
            --m_count;
        }
        // Notifies after unlocking; each waiter rechecks the count under the lock.
        m_noneLeft.notify_all();
    }
    bool waitUntilNone(std::chrono::steady_clock::time_point deadline) {
        std::unique_lock locked(m_lock);
        // True once the count is zero, at once when no thread was started; false when the deadline
        // passes first.
        return m_noneLeft.wait_until(locked, deadline, [this] { return m_count == 0; });
    }

private:
    std::mutex m_lock;
    std::condition_variable m_noneLeft;
    int m_count = 0;
};

// A null device gives an invalid format, which start() reports as an open error.
QAudioFormat captureFormat(const QAudioDevice& device) {
    if (device.isNull())
        return {};
    QAudioFormat format = device.preferredFormat();
    // Float is asked for first so that read() copies samples as they are. A device that refuses
    // Float gets Int16, which read() scales.
    format.setSampleFormat(QAudioFormat::Float);
    if (!device.isFormatSupported(format))
        format.setSampleFormat(QAudioFormat::Int16);
    return format;
}

} // namespace

struct QtAudioCapture::Session {
    // The thread is deleted through its own finished signal, connected in start(), not by the
    // Session.
    QThread* thread = new QThread;
    QObject* context = nullptr; // lives on `thread`
    // Set on the capture thread until the opening has ended, read anywhere after.
    QAudioFormat format;
    std::optional<QuorvaneError> failure;
    // Stored before openEnded is released, so start() sees the failure and format once it acquires
    // the semaphore.
    std::atomic<bool> opened{false};
    QSemaphore openEnded;

    // The capture thread's own.
    QAudioSource* source = nullptr;
    QIODevice* stream = nullptr;
    std::vector<float> pending; // interleaved frames not yet handed over

    QMutex tapLock;
    Tap tap;
    // Set by installTap. deliver() uses chunks of at least one frame, even when this is zero or
    // less.
    qsizetype framesPerBuffer = 4096;

    template <typename Work> void blocking(Work work) {
        // Blocks the caller until `work` has run on the capture thread, so it must not be called
        // from that thread.
        QMetaObject::invokeMethod(context, work, Qt::BlockingQueuedConnection);
    }

    void open(const QAudioDevice& device, const QAudioFormat& requested) {
        source = new QAudioSource(device, requested, context);
        stream = source->start();
        // A failure keeps the source's error code, or OpenError when the source reports none.
        if (!stream || source->error() != QAudio::NoError) {
            const int code = int(source->error());
            failure = QuorvaneError{code ? code : int(QAudio::OpenError),
                                    QStringLiteral("The microphone could not be opened.")};
        } else {
            // From here on, read() and format() use what the source reports.
            format = source->format();
            QObject::connect(stream, &QIODevice::readyRead, context, [this] { read(); });
        }
        opened.store(true);
        openEnded.release();
    }

    void read() {
        if (!stream)
            return;
        const QByteArray bytes = stream->readAll();
        if (format.bytesPerFrame() <= 0)
            return;
        // Counts samples over all channels: 8192 bytes of stereo Float give 2048 values, which is
        // 1024 frames.
        const qsizetype values = bytes.size() / format.bytesPerSample();
        const size_t at = pending.size();
        pending.resize(at + size_t(values));
        if (format.sampleFormat() == QAudioFormat::Float) {
            std::memcpy(pending.data() + at, bytes.constData(), size_t(values) * sizeof(float));
        } else {
            for (qsizetype i = 0; i < values; ++i) {
                qint16 value;
                std::memcpy(&value, bytes.constData() + 2 * i, sizeof value);
                // -32768 maps to -1.0, and 32767 to just under 1.0.
                pending[at + size_t(i)] = float(value) / 32768.0f;
            }
        }
        // Only whole chunks go out here; the rest waits in pending for the next read or the final
        // drain.
        deliver(false);
    }

    void deliver(bool everything) {
        const int channels = format.channelCount();
        if (channels <= 0)
            return;
        // The lock is held across the tap calls, so installTap, removeTap and stop wait for a
        // delivery in progress.
        QMutexLocker locked(&tapLock);
        const qsizetype frames = qsizetype(pending.size()) / channels;
        const qsizetype chunk = std::max<qsizetype>(1, framesPerBuffer);
        qsizetype done = 0;
        const Format delivered{double(format.sampleRate()), channels};
        // With a chunk of 4096 and 10000 frames pending, a normal call hands over two chunks and
        // keeps 1808; with `everything` set, a third call hands over the 1808.
        while (frames - done >= chunk || (everything && done < frames)) {
            const qsizetype count = std::min(chunk, frames - done);
            // Frames are consumed even with no tap, so pending does not grow meanwhile.
            if (tap)
                tap(pending.data() + done * channels, count, delivered);
            done += count;
        }
        pending.erase(pending.begin(), pending.begin() + done * channels);
    }

    // Ends the capture on its thread, and the thread with it.
    void close() {
        if (source)
            source->stop();
        // The source lives on this thread and is deleted here. The stream it returned is only
        // forgotten.
        delete source;
        source = nullptr;
        stream = nullptr;
        pending.clear();
        // Deleted as the thread ends, outside the call being made on it.
        context->deleteLater();
        // Ending the event loop emits finished, which deletes the thread and lowers the running
        // count.
        thread->quit();
    }
};

QtAudioCapture::QtAudioCapture(DeviceIdLookup lookup)
    : m_lookup(std::move(lookup)), m_device(QMediaDevices::defaultAudioInput()), m_format(captureFormat(m_device)) {}

QtAudioCapture::~QtAudioCapture() { stop(); }

// Queries the default input once, ahead of the first capture, and discards the result.
void QtAudioCapture::prepare() { (void)QMediaDevices::defaultAudioInput(); }

bool QtAudioCapture::waitForThreads(std::chrono::steady_clock::time_point deadline) {
    return RunningThreads::instance().waitUntilNone(deadline);
}

void QtAudioCapture::setDevice(quint32 device) {
    // An id that matches no input leaves the device and format unchanged.
    const QByteArray id = m_lookup(device);
    for (const QAudioDevice& input : QMediaDevices::audioInputs()) {
        if (input.id() == id) {
            m_device = input;
            m_format = captureFormat(m_device);
            return;
        }
    }
}

AudioCapture::Format QtAudioCapture::format() const {
    // The session's format counts only after a successful opening; before that, or after a
    // failure, the chosen device's format is reported.
    const QAudioFormat& format =
        m_session && m_session->opened.load() && !m_session->failure ? m_session->format : m_format;
    if (!format.isValid())
        return {};
    return {double(format.sampleRate()), format.channelCount()};
}

std::optional<QuorvaneError> QtAudioCapture::start() {
    // A capture already running is left as it is, and no error is returned.
    if (m_session)
        return std::nullopt;
    if (!m_format.isValid())
        return QuorvaneError{int(QAudio::OpenError), QStringLiteral("The microphone could not be opened.")};
    // Shared with the queued calls, so the Session lives until the last of them has run on the
    // capture thread, even after stop() let go of it.
    auto session = std::make_shared<Session>();
    session->thread->setObjectName(QStringLiteral("audio capture"));
    session->format = m_format;
    // The thread object goes once its thread has ended, whoever ends it.
    QObject::connect(session->thread, &QThread::finished, session->thread, &QObject::deleteLater);
    // Counted until its event loop is over, after close() let go of the
    // stream; told on the thread itself, as whoever waits turns no event loop.
    RunningThreads::instance().started();
    QObject::connect(session->thread, &QThread::finished, [] { RunningThreads::instance().ended(); });
    session->thread->start();
    session->context = new QObject;
    // Calls queued on the context now run on the capture thread.
    session->context->moveToThread(session->thread);
    m_session = session;
    QMetaObject::invokeMethod(
        session->context, [session, device = m_device, format = m_format] { session->open(device, format); },
        Qt::QueuedConnection);
    // Past kOpenWait, start() returns no error while the opening goes on in its thread.
    if (!session->openEnded.tryAcquire(1, int(kOpenWait.count())))
        return std::nullopt;
    if (std::optional<QuorvaneError> failure = session->failure) {
        // After a failed opening the thread still runs, so stop() ends it and clears m_session
        // before the error is returned.
        stop();
        return failure;
    }
    return std::nullopt;
}

void QtAudioCapture::installTap(qsizetype framesPerBuffer, Tap tap) {
    if (!m_session)
        return;
    // Both are set under tapLock, so a delivery never sees the size and the tap half changed.
    QMutexLocker locked(&m_session->tapLock);
    m_session->framesPerBuffer = framesPerBuffer;
    m_session->tap = std::move(tap);
}

void QtAudioCapture::removeTap() {
    if (!m_session)
        return;
    // Only an ended opening is drained. The blocking call reads what the device holds and hands
    // over even a partial chunk before the tap is cleared.
    if (m_session->opened.load()) {
        Session* session = m_session.get();
        session->blocking([session] {
            session->read();
            session->deliver(true);
        });
    }
    QMutexLocker locked(&m_session->tapLock);
    m_session->tap = nullptr;
}

void QtAudioCapture::stop() {
    // m_session is cleared first, so a later start() makes a fresh session while this one ends.
    const std::shared_ptr<Session> session = std::exchange(m_session, nullptr);
    if (!session)
        return;
    {
        QMutexLocker locked(&session->tapLock);
        // The tap goes before close() runs, so nothing more is delivered to it.
        session->tap = nullptr;
    }
    // An opening still under way ends the capture when it is over.
    const bool opened = session->opened.load();
    QThread* thread = session->thread;
    QMetaObject::invokeMethod(
        session->context, [session] { session->close(); }, Qt::QueuedConnection);
    // When the opening has not ended the caller returns at once, and waitForThreads() can wait for
    // that thread instead.
    if (opened)
        thread->wait();
}
