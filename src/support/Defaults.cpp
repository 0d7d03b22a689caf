/*
 * Keeps the user's settings as a map of typed values behind one mutex, filled from the file once
 * at construction and read through strict typed getters. set and remove change the map under the
 * lock, first moving a damaged file aside. They then hand a copy of the whole map to the store
 * file, which writes it later on its own thread; changed is emitted after the lock is released.
 * After clear, or when the file was left alone, changes stay in memory only.
 */
#include "support/Defaults.h"

#include "support/DataProblems.h"
#include "support/DurableFile.h"
#include "support/Paths.h"
#include "support/PrivateFiles.h"
#include "support/SharedInstance.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <cmath>

namespace {

// What the settings are to the user, when a write of them fails.
constexpr auto kData = "settings";

// The settings in `data`: an empty file holds none; nothing when the text is
// not a JSON object.
std::optional<QJsonObject> decode(const QByteArray& data) {
    // An empty or blank file is valid and holds no settings; only text that is not one JSON object
    // counts as damaged.
    if (data.trimmed().isEmpty())
        return QJsonObject();
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

// The file's text: the settings as one JSON object, indented.
QByteArray encode(const QVariantMap& values) {
    return QJsonDocument(QJsonObject::fromVariantMap(values)).toJson(QJsonDocument::Indented);
}

bool isNumber(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

} // namespace

// The user's settings, read by free functions all through the program.
Defaults& Defaults::shared() { return SharedInstance<Defaults>::get(); }

QString Defaults::standardFilePath() { return Paths::config() + QStringLiteral("/Quorvane/defaults.json"); }

Defaults::Defaults(const QString& filePath, QObject* parent)
    : QObject(parent), m_path(QFileInfo(filePath).absoluteFilePath()), m_file(m_path, QString(kData)) {
    PrivateFiles::makeFolder(QFileInfo(m_path).absolutePath());
    // Removes staged copies left by killed writes before the file is read.
    DurableFile::sweepLeftovers(m_path);
    // Text that does not decode starts the settings empty but stays on disk until a write moves it
    // aside.
    if (const std::optional<QByteArray> stored = m_file.read())
        m_values = decode(*stored).value_or(QJsonObject()).toVariantMap();
}

Defaults::~Defaults() { finishWrites(); }

QString Defaults::filePath() const { return m_path; }

bool Defaults::writesFile() const { return !m_fileForgotten && !m_file.leftAlone(); }

void Defaults::writeFile() {
    // The lambda holds a copy of the map taken now, so later changes do not alter this write. Each
    // call writes the whole map.
    m_file.writeSoon([values = m_values] { return encode(values); });
}

void Defaults::finishWrites() const {
    // Holding the lock keeps set and remove from queueing more writes while this waits.
    QMutexLocker lock(&m_mutex);
    m_file.finishWrites();
}

bool Defaults::contains(const QString& key) const {
    QMutexLocker lock(&m_mutex);
    return m_values.contains(key);
}

QVariant Defaults::value(const QString& key) const {
    QMutexLocker lock(&m_mutex);
    return m_values.value(key);
}

std::optional<bool> Defaults::boolean(const QString& key) const {
    const QVariant stored = value(key);
    if (stored.typeId() != QMetaType::Bool)
        return std::nullopt;
    return stored.toBool();
}

bool Defaults::boolOr(const QString& key, bool fallback) const { return boolean(key).value_or(fallback); }

std::optional<qint64> Defaults::integer(const QString& key) const {
    const QVariant stored = value(key);
    if (!isNumber(stored))
        return std::nullopt;
    if (stored.typeId() == QMetaType::Double || stored.typeId() == QMetaType::Float) {
        // 3.0 gives 3, while 3.5, infinity and 1e19 give nothing. 9.0e18 stays below the largest
        // qint64 (about 9.22e18), so the cast is always defined.
        const double number = stored.toDouble();
        // Whole numbers inside the range a 64-bit integer holds exactly.
        if (!std::isfinite(number) || std::trunc(number) != number || std::fabs(number) > 9.0e18)
            return std::nullopt;
        return static_cast<qint64>(number);
    }
    // An unsigned value above INT64_MAX has no qint64 form and counts as absent.
    if (stored.typeId() == QMetaType::ULongLong && stored.toULongLong() > quint64(INT64_MAX))
        return std::nullopt;
    return stored.toLongLong();
}

qint64 Defaults::intOr(const QString& key, qint64 fallback) const { return integer(key).value_or(fallback); }

std::optional<double> Defaults::number(const QString& key) const {
    const QVariant stored = value(key);
    if (!isNumber(stored))
        return std::nullopt;
    // Integers count as numbers too: a stored 3 reads as 3.0.
    return stored.toDouble();
}

double Defaults::doubleOr(const QString& key, double fallback) const { return number(key).value_or(fallback); }

std::optional<QString> Defaults::string(const QString& key) const {
    const QVariant stored = value(key);
    if (stored.typeId() != QMetaType::QString)
        return std::nullopt;
    return stored.toString();
}

QString Defaults::stringOr(const QString& key, const QString& fallback) const { return string(key).value_or(fallback); }

std::optional<QStringList> Defaults::stringList(const QString& key) const {
    const QVariant stored = value(key);
    if (stored.typeId() == QMetaType::QStringList)
        return stored.toStringList();
    if (stored.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    QStringList texts;
    // One member that is not text makes the whole list absent: ["a", 1] gives nothing, not ["a"].
    for (const QVariant& item : stored.toList()) {
        if (item.typeId() != QMetaType::QString)
            return std::nullopt;
        texts << item.toString();
    }
    return texts;
}

QVariantList Defaults::list(const QString& key) const {
    const QVariant stored = value(key);
    if (stored.typeId() == QMetaType::QVariantList || stored.typeId() == QMetaType::QStringList)
        return stored.toList();
    return {};
}

QVariantMap Defaults::map(const QString& key) const {
    const QVariant stored = value(key);
    return stored.typeId() == QMetaType::QVariantMap ? stored.toMap() : QVariantMap{};
}

bool Defaults::keepDamagedFile() {
    // A file that could not be read is left alone, and so is never replaced.
    const std::optional<QByteArray> stored = m_file.read();
    // Nothing is moved when the file could not be read or holds settings; true lets the change go
    // on.
    if (!stored || decode(*stored))
        return true;
    const std::variant<QString, WriteFailure> aside = StoreFile::moveAside(m_path);
    if (const WriteFailure* failure = std::get_if<WriteFailure>(&aside)) {
        qWarning("Not writing %s: the unreadable file could not be moved aside: %s", qPrintable(m_path),
                 qPrintable(failure->describe()));
        DataProblems::notSaved(QString(kData), *failure);
        // The damaged file could not be moved, so writing over it would lose it; the change is
        // refused.
        return false;
    }
    DataProblems::setAside(QString(kData), std::get<QString>(aside));
    return true;
}

void Defaults::set(const QString& key, const QVariant& value) {
    {
        QMutexLocker lock(&m_mutex);
        // keepDamagedFile reads the file again on each change, so a file damaged after the start
        // is also moved aside before it is replaced.
        if (writesFile() && !keepDamagedFile())
            return;
        m_values.insert(key, value);
        if (writesFile())
            writeFile();
    }
    // Emitted after the lock is released, so a slot connected directly may read or change the
    // settings again without blocking on the non-recursive mutex.
    emit changed(key);
}

void Defaults::remove(const QString& key) {
    {
        QMutexLocker lock(&m_mutex);
        if (writesFile() && !keepDamagedFile())
            return;
        m_values.remove(key);
        if (writesFile())
            writeFile();
    }
    // Emitted even when the key was absent.
    emit changed(key);
}

void Defaults::clear() {
    QMutexLocker lock(&m_mutex);
    m_values.clear();
    // A second clear only empties memory; the file was already written empty and is not touched
    // again.
    if (m_fileForgotten)
        return;
    // The empty map is queued before the flag is set, since writeFile does not look at the flag.
    writeFile();
    m_fileForgotten = true;
    // The folder goes next: nothing of the file may be left to write.
    m_file.finishWrites();
}
