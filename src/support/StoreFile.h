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
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <variant>
#include <vector>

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
// holds in memory. Contents whose write failed are kept and written again: by
// the next change, which replaces them, on the file's own thread every
// `retryInterval` while the cause lasts, and at the quit (`finishAll`, or the
// file's end). A write that fails, a file moved aside and a file left alone
// are reported to DataProblems under the data's name, so the user hears of
// them; a write that succeeds after a failure ends its cause there. The file
// and its folder are private to the user (support/PrivateFiles). Reading also
// removes what writes of this file that were killed in the middle left behind
// (DurableFile::sweepLeftovers). A store that saves at every change hands its
// contents to the file's own thread (`writeSoon`), so that the owner's thread
// never waits for the disk; the file's end waits for what was handed over.
// Used on the thread that owns the store; another program writing the same
// file (a second launch that could not reach the first) cannot tear it.
class StoreFile {
public:
    // How long contents whose write failed wait before they are tried again.
    static constexpr std::chrono::seconds kRetryInterval{30};

    // Who writes again contents whose write failed.
    enum class FailedWrites {
        // The file keeps them and tries them again (a timer, the quit).
        TriedAgain,
        // Their owner: it answers others by what the file holds, so contents
        // it took back must not reach the file later.
        LeftToTheOwner,
    };

    // The file at `path`, holding what the user knows as `data` ("dictation
    // history"); without a name its problems are only logged.
    explicit StoreFile(QString path, QString data = {}, std::chrono::milliseconds retryInterval = kRetryInterval);
    // Writes what was handed over and, unless the quit's `finishAll` tried
    // them already, once more the contents whose write failed.
    ~StoreFile();
    StoreFile(const StoreFile&) = delete;
    StoreFile& operator=(const StoreFile&) = delete;

    QString path() const { return m_path; }
    // Whether failed contents are tried again here (the default) or by the owner.
    void setFailedWrites(FailedWrites failedWrites) { m_failedWrites = failedWrites; }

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
    // place; the contents are tried again later. Answers whether the new
    // contents were written.
    bool write(const QByteArray& contents);
    // Hands the contents `contents` makes to the file's own thread and returns
    // at once; there they are made and written as `write` writes, unless a
    // later hand-over comes first, which replaces them.
    void writeSoon(std::function<QByteArray()> contents);
    // Waits until what was handed over has been written or has failed.
    void finishWrites();

    // For the quit: every file of the program writes what was handed over
    // and tries once more the contents whose write failed, all at once on
    // their own threads, while the caller waits, until `deadline` at most.
    // Answers whether they were done by then; a write still under way (a
    // disk that stopped answering) would hold its file's end as long. Any
    // thread.
    static bool finishAll(std::chrono::steady_clock::time_point deadline);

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

    // Every file's writer alive, for the quit's `finishAll`, and their lock.
    static std::vector<Writer*>& writers();
    static std::mutex& writersLock();

    template <typename T> static QByteArray listData(const QList<T>& records) {
        JsonWriter json;
        json.beginArray();
        for (const T& record : records)
            record.write(json);
        json.endArray();
        return json.data();
    }
    // The file's own thread: writes what is handed over and tries failed
    // contents again until the file ends.
    void run();
    // Starts the file's own thread unless it runs; the writer's lock is held.
    void startThread();
    // Writes `contents` on the calling thread, as the only write under way.
    bool replaceWith(const QByteArray& contents);
    // Whether a write that ended `written` leaves nothing for this file to try again.
    bool settled(bool written) const;
    // From now on writes leave the file as it is; the user hears why.
    void leaveAlone(const ReadFailure& failure);

    QString m_path;
    QString m_data;
    std::chrono::milliseconds m_retryInterval;
    std::atomic<FailedWrites> m_failedWrites = FailedWrites::TriedAgain;
    // Read and cleared by whichever write runs: never two at once.
    bool m_undecodable = false;
    // The error of the last failed write, logged once, so that retries
    // failing for the same reason are not; nothing after a success.
    std::optional<int> m_loggedError;
    std::atomic<bool> m_leftAlone = false;
    const std::unique_ptr<Writer> m_writer;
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
