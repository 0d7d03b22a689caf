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

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// How much of a file one read takes.
constexpr qsizetype kReadChunk = 64 * 1024;

} // namespace

// The file's own thread: the newest contents handed over, waiting or being written.
struct StoreFile::Writer {
    std::mutex lock;
    std::condition_variable changed;
    std::function<QByteArray()> next;
    bool writing = false;
    bool ending = false;
    std::thread thread;

    void run(StoreFile& file) {
        pthread_setname_np(pthread_self(), "store writer");
        for (;;) {
            std::function<QByteArray()> contents;
            {
                std::unique_lock<std::mutex> held(lock);
                changed.wait(held, [this] { return next || ending; });
                if (!next)
                    return;
                contents = std::exchange(next, nullptr);
                writing = true;
            }
            (void)file.replaceWith(contents());
            {
                const std::lock_guard<std::mutex> held(lock);
                writing = false;
            }
            changed.notify_all();
        }
    }
};

StoreFile::StoreFile(QString path, QString data) : m_path(std::move(path)), m_data(std::move(data)) {}

StoreFile::~StoreFile() {
    if (!m_writer)
        return;
    {
        const std::lock_guard<std::mutex> held(m_writer->lock);
        m_writer->ending = true;
    }
    m_writer->changed.notify_all();
    m_writer->thread.join();
}

void StoreFile::writeSoon(std::function<QByteArray()> contents) {
    if (m_leftAlone)
        return;
    if (!m_writer) {
        m_writer = std::make_unique<Writer>();
        m_writer->thread = std::thread([this, writer = m_writer.get()] { writer->run(*this); });
    }
    {
        const std::lock_guard<std::mutex> held(m_writer->lock);
        m_writer->next = std::move(contents);
    }
    m_writer->changed.notify_all();
}

void StoreFile::finishWrites() {
    if (!m_writer)
        return;
    std::unique_lock<std::mutex> held(m_writer->lock);
    m_writer->changed.wait(held, [this] { return !m_writer->next && !m_writer->writing; });
}

std::optional<QByteArray> StoreFile::read() {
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
    if (!S_ISREG(info.st_mode)) {
        leaveAlone(ReadFailure::notAFile(m_path));
        return std::nullopt;
    }
    QByteArray bytes;
    QByteArray chunk(kReadChunk, Qt::Uninitialized);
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
    m_leftAlone = true;
    if (m_writer) {
        const std::lock_guard<std::mutex> held(m_writer->lock);
        m_writer->next = nullptr;
    }
    qWarning("Leaving %s as it is: it could not be read: %s", qPrintable(m_path), qPrintable(failure.describe()));
    if (!m_data.isEmpty())
        DataProblems::notRead(m_data, failure);
}

std::optional<QJsonDocument> StoreFile::readJson() {
    DurableFile::sweepLeftovers(m_path);
    const std::optional<QByteArray> bytes = read();
    if (!bytes)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(*bytes, &error);
    if (error.error != QJsonParseError::NoError) {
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
    for (int n = 2; QFile::exists(aside); ++n)
        aside = base + QLatin1Char('-') + QString::number(n);
    if (::rename(QFile::encodeName(path).constData(), QFile::encodeName(aside).constData()) != 0)
        return WriteFailure::of(errno, path);
    return aside;
}

bool StoreFile::write(const QByteArray& contents) {
    if (m_leftAlone)
        return false;
    finishWrites();
    return replaceWith(contents);
}

bool StoreFile::replaceWith(const QByteArray& contents) {
    if (m_leftAlone)
        return false;
    const auto failed = [this](const WriteFailure& failure) {
        qWarning("Could not write %s: %s", qPrintable(m_path), qPrintable(failure.describe()));
        if (!m_data.isEmpty())
            DataProblems::notSaved(m_data, failure);
        return false;
    };
    if (m_undecodable && QFile::exists(m_path)) {
        // Never replace contents that could not be kept elsewhere.
        const std::variant<QString, WriteFailure> aside = moveAside(m_path);
        if (const WriteFailure* failure = std::get_if<WriteFailure>(&aside))
            return failed(*failure);
        qWarning("Kept the unreadable %s as %s", qPrintable(m_path), qPrintable(std::get<QString>(aside)));
        if (!m_data.isEmpty())
            DataProblems::setAside(m_data, std::get<QString>(aside));
    }
    m_undecodable = false;
    if (const std::optional<WriteFailure> failure = DurableFile::write(m_path, contents))
        return failed(*failure);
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
        if (!item.isString())
            return std::nullopt;
        texts.append(item.toString());
    }
    return texts;
}

} // namespace StoreJson
