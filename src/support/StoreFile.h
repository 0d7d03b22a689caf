#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

#include "support/JsonWriter.h"
#include "support/ReadFailure.h"
#include "support/WriteFailure.h"

// One user-data file: read leniently, written whole through DurableFile, so a
// write that fails (a full disk, a read-only folder) leaves the file as it was.
// When the contents could not be decoded, the file is kept: the first write
// moves it aside as "<name>.unreadable-<UTC time>" before the new contents take
// its place, so nothing the user wrote is lost to a damaged or newer-format
// file. A file that is there but cannot be read at all (another account's
// file, a folder in its place, no descriptors left, a failing device) is left
// alone: never written over nor moved, while the program runs on what it
// holds in memory. A write that fails, a file moved aside and a file left
// alone are reported to DataProblems under the data's name for the user, so
// the user hears of them.
// The file and its folder are private to the user (support/PrivateFiles).
// Reading also removes what writes of this file that were killed in the middle
// left behind (DurableFile::sweepLeftovers); the copies of writes still under
// way, another program's among them, stay. A store that saves at every change hands its
// contents to a thread of the file's own (`writeSoon`), so that the owner's
// thread never waits for the disk; the file's end waits for what was handed
// over. Used on the thread that owns the store; another program writing the
// same file (a second launch that could not reach the first) cannot tear it.
class StoreFile {
public:
    // The file at `path`, holding what the user knows as `data` ("dictation
    // history"); without a name its problems are only logged.
    explicit StoreFile(QString path, QString data = {});
    ~StoreFile();
    StoreFile(const StoreFile&) = delete;
    StoreFile& operator=(const StoreFile&) = delete;

    QString path() const { return m_path; }

    // The file's bytes, or nothing when it is missing or could not be read;
    // a file that is there but could not be read is left alone from then on
    // (see `leftAlone`) and the user is told.
    std::optional<QByteArray> read();
    // The parsed file, or nothing when it is missing or could not be read. A
    // file read that does not parse gives nothing and is marked undecodable.
    // Sweeps the leftovers of interrupted writes first.
    std::optional<QJsonDocument> readJson();
    // Marks the file as holding contents the store could not use.
    void markUndecodable() { m_undecodable = true; }
    // Whether the file is there but could not be read: writes leave it as it
    // is and answer false.
    bool leftAlone() const { return m_leftAlone; }

    // Replaces the file with `contents` atomically, after what was handed over
    // before. A failure is logged and reported and leaves the previous file in
    // place. Answers whether the new contents were written.
    bool write(const QByteArray& contents);
    // Hands the contents `contents` makes to the file's own thread and returns
    // at once; there they are made and written as `write` writes, unless a
    // later hand-over comes first, which replaces them.
    void writeSoon(std::function<QByteArray()> contents);
    // Waits until what was handed over is written.
    void finishWrites();

    // A stored JSON array of records, each decoded by `T::fromJson(QJsonObject)`.
    // A missing file gives an empty list; anything else that is not an array of
    // complete records gives an empty list and marks the file undecodable.
    template <typename T> QList<T> readList() {
        const std::optional<QJsonDocument> document = readJson();
        if (!document)
            return {};
        QList<T> records;
        if (document->isArray()) {
            const QJsonArray array = document->array();
            for (const QJsonValue& value : array) {
                std::optional<T> record = value.isObject() ? T::fromJson(value.toObject()) : std::nullopt;
                if (!record)
                    break;
                records.append(std::move(*record));
            }
            if (records.size() == array.size())
                return records;
        }
        markUndecodable();
        return {};
    }

    // Writes `records` as a JSON array, each through `T::write(JsonWriter&)`.
    template <typename T> bool writeList(const QList<T>& records) { return write(listData(records)); }
    // The same on the file's own thread; the list's shared copy is what is written.
    template <typename T> void writeListSoon(QList<T> records) {
        writeSoon([records = std::move(records)] { return listData(records); });
    }

    // The name a damaged file is moved to, e.g. "history.json.unreadable-20261209T051500Z".
    static QString asideName(const QString& path, const QDateTime& utcNow);
    // Renames the file at `path` to a free aside name and answers that name;
    // why not when it could not be moved (then it must not be replaced either).
    static std::variant<QString, WriteFailure> moveAside(const QString& path);

private:
    struct Writer;

    template <typename T> static QByteArray listData(const QList<T>& records) {
        JsonWriter json;
        json.beginArray();
        for (const T& record : records)
            record.write(json);
        json.endArray();
        return json.data();
    }
    bool replaceWith(const QByteArray& contents);
    // From now on writes leave the file as it is; the user hears why.
    void leaveAlone(const ReadFailure& failure);

    QString m_path;
    QString m_data;
    // Read and cleared by whichever write runs: never two at once.
    bool m_undecodable = false;
    std::atomic<bool> m_leftAlone = false;
    std::unique_ptr<Writer> m_writer;
};

// Strict field readers for decoding stored objects: a missing member or one of
// another type gives nothing, so the caller can reject the whole file.
namespace StoreJson {

std::optional<QString> string(const QJsonObject& object, const QString& key);
// A string, absent or null; any other type is an error (outer nothing).
std::optional<std::optional<QString>> optionalString(const QJsonObject& object, const QString& key);
std::optional<double> number(const QJsonObject& object, const QString& key);
// A number with an integral value that fits in 64 bits.
std::optional<qint64> integer(const QJsonObject& object, const QString& key);
// A UUID text of 36 characters in either case.
std::optional<QUuid> uuid(const QJsonObject& object, const QString& key);
// Seconds since 2001-01-01 00:00 UTC.
std::optional<QDateTime> date(const QJsonObject& object, const QString& key);
std::optional<QStringList> stringList(const QJsonObject& object, const QString& key);

} // namespace StoreJson
