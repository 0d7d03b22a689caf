/*
 * Reads one store file and writes it through DurableFile, with a writer thread for each file that
 * makes hand-overs and retries failed contents. Each file's Writer is shared under its own mutex
 * by the owner's thread and the file's thread. It holds the pending hand-over, the failed contents
 * and a writing flag that lets only one replaceWith run at a time. A process-wide registry of
 * Writers lets finishAll push every file's last writes at the quit. The strict JSON field readers
 * used to decode stored records close the file.
 */
#include "support/StoreFile.h"

#include "support/DataProblems.h"
#include "support/DurableFile.h"
#include "support/FileDescriptor.h"
#include "support/JsonWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonParseError>
#include <QTimeZone>

#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// How much of a file one read takes.
constexpr qsizetype kReadChunk = 64 * 1024;

} // namespace

// The file's own thread and what it works on: the newest contents handed
// over, the contents whose write failed, and whether a write is under way
// (on that thread or, for `write`, on the owner's).
struct StoreFile::Writer {
    std::mutex lock;
    std::condition_variable changed;
    // The latest hand-over; a new writeSoon replaces it until the thread takes it, so only the
    // newest contents are made.
    std::function<QByteArray()> next;
    std::optional<QByteArray> unsaved;
    Clock::time_point retryAt;
    bool writing = false;
    // The quit asks for one more try of the unsaved contents now.
    bool finishing = false;
    // The unsaved contents failed at the quit: the file's end does not try them again.
    bool triedAtQuit = false;
    bool ending = false;
    std::thread thread;

    // Whether the unsaved contents are to be tried now.
    bool retryDue(Clock::time_point now) const {
        if (!unsaved)
            return false;
        if (finishing)
            return true;
        // At the file's end, contents that already failed at the quit's finishAll are not tried
        // again, while contents that failed only on the timer get one last try.
        return ending ? !triedAtQuit : now >= retryAt;
    }
    // Takes in how a write of `contents` went; `atQuit`: it was the quit's try.
    void settle(bool written, const QByteArray& contents, bool atQuit, std::chrono::milliseconds retryInterval) {
        writing = false;
        // A success clears any failed contents, even older ones, because the newer contents
        // replace them.
        if (written) {
            unsaved.reset();
            triedAtQuit = false;
            return;
        }
        // The failure's contents replace older failed ones and wait a full retry interval from
        // now.
        unsaved = contents;
        retryAt = Clock::now() + retryInterval;
        triedAtQuit = atQuit;
    }
};

// Function-local statics, made on first use, so the registry exists before any StoreFile registers
// in it.
std::mutex& StoreFile::writersLock() {
    static std::mutex lock;
    return lock;
}

std::vector<StoreFile::Writer*>& StoreFile::writers() {
    static std::vector<Writer*> all;
    return all;
}

StoreFile::StoreFile(QString path, QString data, std::chrono::milliseconds retryInterval)
    : m_path(std::move(path)), m_data(std::move(data)), m_retryInterval(retryInterval),
      m_writer(std::make_unique<Writer>()) {
    const std::lock_guard<std::mutex> held(writersLock());
    writers().push_back(m_writer.get());
}

StoreFile::~StoreFile() {
    {
        const std::lock_guard<std::mutex> held(m_writer->lock);
        m_writer->ending = true;
    }
    m_writer->changed.notify_all();
    // Joining lets the thread write pending hand-overs and make one last retry before the Writer
    // goes.
    if (m_writer->thread.joinable())
        m_writer->thread.join();
    // Removal waits on the registry lock, so a finishAll iterating the registry never sees a
    // Writer freed under it.
    const std::lock_guard<std::mutex> held(writersLock());
    std::erase(writers(), m_writer.get());
}

void StoreFile::run() {
    pthread_setname_np(pthread_self(), "store writer");
    Writer& writer = *m_writer;
    std::unique_lock<std::mutex> held(writer.lock);
    for (;;) {
        // A `write` on the owner's thread goes first.
        if (writer.writing) {
            // Only one replaceWith runs at a time, so m_undecodable and m_loggedError need no lock
            // of their own.
            writer.changed.wait(held);
            continue;
        }
        // Taking the hand-over leaves next empty, so one that arrives during this write is kept
        // for the next turn.
        std::function<QByteArray()> make = std::exchange(writer.next, nullptr);
        if (!make && !writer.retryDue(Clock::now())) {
            // Nothing is due: clearing finishing and notifying lets finishAll and finishWrites see
            // that this file is idle.
            writer.finishing = false;
            writer.changed.notify_all();
            if (writer.ending)
                return;
            // Failed contents wake the thread at their retry time; a new hand-over or the end
            // wakes it sooner, and any early wake just loops.
            if (writer.unsaved)
                writer.changed.wait_until(held, writer.retryAt);
            else
                writer.changed.wait(held);
            continue;
        }
        // A write during the end counts as the quit's try: if it fails, triedAtQuit makes retryDue
        // false and the loop returns instead of retrying forever.
        const bool atQuit = writer.finishing || writer.ending;
        writer.finishing = false;
        writer.writing = true;
        // Copied under the lock because leaveAlone may reset unsaved while the lock is released.
        const std::optional<QByteArray> retry = make ? std::nullopt : writer.unsaved;
        held.unlock();
        // The hand-over's function runs here, off the owner's thread and outside the lock.
        const QByteArray contents = make ? make() : *retry;
        const bool written = replaceWith(contents);
        held.lock();
        // settled counts a failure as done for a file left alone or left to its owner, so nothing
        // is kept to retry.
        writer.settle(settled(written), contents, atQuit, m_retryInterval);
        writer.changed.notify_all();
    }
}

void StoreFile::startThread() {
    if (!m_writer->thread.joinable())
        m_writer->thread = std::thread([this] { run(); });
}

void StoreFile::writeSoon(std::function<QByteArray()> contents) {
    if (m_leftAlone)
        return;
    {
        const std::lock_guard<std::mutex> held(m_writer->lock);
        // Replaces any hand-over not yet taken: with two quick calls, only the second's contents
        // are made.
        m_writer->next = std::move(contents);
        startThread();
    }
    m_writer->changed.notify_all();
}

void StoreFile::finishWrites() {
    std::unique_lock<std::mutex> held(m_writer->lock);
    // Failed contents held for a retry do not keep this waiting; only a pending hand-over or a
    // write under way do.
    m_writer->changed.wait(held, [this] { return !m_writer->next && !m_writer->writing; });
}

bool StoreFile::finishAll(Clock::time_point deadline) {
    const std::lock_guard<std::mutex> all(writersLock());
    for (Writer* writer : writers()) {
        {
            const std::lock_guard<std::mutex> held(writer->lock);
            // Only files with failed contents are asked for the extra try; the others just finish
            // their hand-overs.
            writer->finishing = writer->unsaved.has_value();
        }
        writer->changed.notify_all();
    }
    bool done = true;
    for (Writer* writer : writers()) {
        std::unique_lock<std::mutex> held(writer->lock);
        // The wait comes first in the expression, so every file is still waited for after one has
        // timed out; done then stays false.
        done = writer->changed.wait_until(held, deadline, [writer] {
            return !writer->next && !writer->writing && !writer->finishing;
        }) && done;
    }
    return done;
}

std::optional<QByteArray> StoreFile::read() {
    // O_NONBLOCK keeps a pipe standing at the path from blocking the open.
    FileDescriptor file(::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (file.get() < 0) {
        // Nothing there, not even the folder: a file to make.
        if (errno != ENOENT && errno != ENOTDIR)
            leaveAlone(ReadFailure::of(errno, m_path));
        return std::nullopt;
    }
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) {
        leaveAlone(ReadFailure::of(errno, m_path));
        return std::nullopt;
    }
    // A folder or a device opens too; it is left alone rather than read.
    if (!S_ISREG(info.st_mode)) {
        leaveAlone(ReadFailure::notAFile(m_path));
        return std::nullopt;
    }
    QByteArray bytes;
    QByteArray chunk(kReadChunk, Qt::Uninitialized);
    // Reads to the end in 64 KiB chunks: a 150 KiB file takes reads of 64, 64 and 22 KiB, then one
    // of 0.
    for (;;) {
        const ssize_t n = ::read(file.get(), chunk.data(), size_t(chunk.size()));
        if (n == 0)
            return bytes;
        if (n > 0)
            bytes.append(chunk.constData(), n);
        else if (errno != EINTR) {
            leaveAlone(ReadFailure::of(errno, m_path));
            return std::nullopt;
        }
    }
}

void StoreFile::leaveAlone(const ReadFailure& failure) {
    // Dropping the pending hand-over and the failed contents leaves the thread nothing to write.
    m_leftAlone = true;
    {
        const std::lock_guard<std::mutex> held(m_writer->lock);
        m_writer->next = nullptr;
        m_writer->unsaved.reset();
    }
    m_writer->changed.notify_all();
    qWarning("Leaving %s as it is: it could not be read: %s", qPrintable(m_path), qPrintable(failure.describe()));
    if (!m_data.isEmpty())
        DataProblems::notRead(m_data, failure);
}

std::optional<QJsonDocument> StoreFile::readJson() {
    // Leftovers of interrupted writes are removed before the file is read.
    DurableFile::sweepLeftovers(m_path);
    const std::optional<QByteArray> bytes = read();
    if (!bytes)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(*bytes, &error);
    if (error.error != QJsonParseError::NoError) {
        // Only a parse failure marks the file undecodable; a missing file or one left alone is
        // never moved aside.
        m_undecodable = true;
        return std::nullopt;
    }
    return document;
}

QString StoreFile::asideName(const QString& path, const QDateTime& utcNow) {
    return path + QStringLiteral(".unreadable-") + utcNow.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
}

std::variant<QString, WriteFailure> StoreFile::moveAside(const QString& path) {
    const QString base = asideName(path, QDateTime::currentDateTimeUtc());
    QString aside = base;
    // A taken name gets -2, -3 and so on: with base and base-2 there, the file goes to base-3.
    for (int n = 2; QFile::exists(aside); ++n)
        aside = base + QLatin1Char('-') + QString::number(n);
    if (::rename(QFile::encodeName(path).constData(), QFile::encodeName(aside).constData()) != 0)
        return WriteFailure::of(errno, path);
    return aside;
}

bool StoreFile::write(const QByteArray& contents) {
    if (m_leftAlone)
        return false;
    Writer& writer = *m_writer;
    std::unique_lock<std::mutex> held(writer.lock);
    // Waits out a hand-over not yet written and any write under way, so this write lands after
    // them.
    writer.changed.wait(held, [&writer] { return !writer.next && !writer.writing; });
    writer.writing = true;
    held.unlock();
    const bool written = replaceWith(contents);
    held.lock();
    writer.settle(settled(written), contents, false, m_retryInterval);
    // The file's own thread tries the contents again.
    if (writer.unsaved)
        startThread();
    held.unlock();
    writer.changed.notify_all();
    return written;
}

bool StoreFile::settled(bool written) const {
    return written || m_leftAlone || m_failedWrites == FailedWrites::LeftToTheOwner;
}

bool StoreFile::replaceWith(const QByteArray& contents) {
    if (m_leftAlone)
        return false;
    const auto failed = [this](const WriteFailure& failure) {
        // Logged once for each distinct error; DataProblems still hears of every failure.
        if (m_loggedError != failure.error)
            qWarning("Could not write %s: %s", qPrintable(m_path), qPrintable(failure.describe()));
        m_loggedError = failure.error;
        if (!m_data.isEmpty())
            DataProblems::notSaved(m_data, failure);
        return false;
    };
    // Only when the file still exists; if it is gone, the new contents are simply written.
    if (m_undecodable && QFile::exists(m_path)) {
        // Never replace contents that could not be kept elsewhere.
        const std::variant<QString, WriteFailure> aside = moveAside(m_path);
        if (const WriteFailure* failure = std::get_if<WriteFailure>(&aside))
            return failed(*failure);
        qWarning("Kept the unreadable %s as %s", qPrintable(m_path), qPrintable(std::get<QString>(aside)));
        if (!m_data.isEmpty())
            DataProblems::setAside(m_data, std::get<QString>(aside));
    }
    // Cleared before the write: once the file is moved aside, a failing write does not move
    // anything aside again.
    m_undecodable = false;
    if (const std::optional<WriteFailure> failure = DurableFile::write(m_path, contents))
        return failed(*failure);
    if (m_loggedError)
        qInfo("Wrote %s after it had failed", qPrintable(m_path));
    m_loggedError.reset();
    if (!m_data.isEmpty())
        DataProblems::saved(m_data);
    return true;
}

namespace StoreJson {

std::optional<QString> string(const QJsonObject& object, const QString& key) {
    const QJsonValue v = object.value(key);
    if (!v.isString())
        return std::nullopt;
    return v.toString();
}

std::optional<std::optional<QString>> optionalString(const QJsonObject& object, const QString& key) {
    const QJsonValue v = object.value(key);
    // Three results: outer nothing for a wrong type, inner nothing for absent or null, otherwise
    // the string.
    if (v.isUndefined() || v.isNull())
        return std::optional<QString>();
    if (!v.isString())
        return std::nullopt;
    return std::optional<QString>(v.toString());
}

std::optional<double> number(const QJsonObject& object, const QString& key) {
    const QJsonValue v = object.value(key);
    if (!v.isDouble())
        return std::nullopt;
    return v.toDouble();
}

std::optional<qint64> integer(const QJsonObject& object, const QString& key) {
    const std::optional<double> n = number(object, key);
    // 2^63 is exactly representable; anything from it up does not fit.
    if (!n || !std::isfinite(*n) || std::trunc(*n) != *n || *n >= 9223372036854775808.0 || *n < -9223372036854775808.0)
        return std::nullopt;
    return qint64(*n);
}

std::optional<QUuid> uuid(const QJsonObject& object, const QString& key) {
    const std::optional<QString> text = string(object, key);
    // Only the 36-character form passes; the length check rejects the braced form that fromString
    // also reads.
    if (!text || text->size() != 36)
        return std::nullopt;
    const QUuid id = QUuid::fromString(*text);
    if (id.isNull() && *text != QStringLiteral("00000000-0000-0000-0000-000000000000"))
        return std::nullopt;
    return id;
}

std::optional<QDateTime> date(const QJsonObject& object, const QString& key) {
    const std::optional<double> seconds = number(object, key);
    // Beyond about ±300,000 years the millisecond count would overflow.
    if (!seconds || !std::isfinite(*seconds) || std::fabs(*seconds) > 1e13)
        return std::nullopt;
    return JsonWriter::dateFromReferenceSeconds(*seconds);
}

std::optional<QStringList> stringList(const QJsonObject& object, const QString& key) {
    const QJsonValue v = object.value(key);
    if (!v.isArray())
        return std::nullopt;
    QStringList texts;
    for (const QJsonValue& item : v.toArray()) {
        // One non-string item rejects the whole list; an empty array gives an empty list.
        if (!item.isString())
            return std::nullopt;
        texts.append(item.toString());
    }
    return texts;
}

} // namespace StoreJson
