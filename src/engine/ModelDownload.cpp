/*
 * Brings the model folder up to the file table as a chain of asynchronous steps on the owning
 * thread. run() opens a promise and clears temp leftovers. nextFile() then walks m_files by
 * m_index, skipping any file that already has its exact size, and tryBase() fetches the current
 * file from each base in turn through a ModelDownloader. Each fetch's continuation either accepts
 * the file and returns to nextFile(), or tries the next base. settle() resolves the promise once,
 * whichever path ends the run, and progress is m_done over m_total.
 */
#include "engine/ModelDownload.h"

#include "engine/ModelDownloader.h"
#include "engine/ModelTable.h"
#include "support/PrivateFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QPromise>
#include <QSet>
#include <QUrl>

#include <filesystem>
#include <system_error>
#include <utility>

// m_total is summed from the moved-in m_files; this works because m_files is declared before
// m_total and members initialise in declaration order.
ModelDownload::ModelDownload(QString modelFolder, ModelFiles files, QList<QUrl> bases, QObject* parent)
    : QObject(parent), m_folder(std::move(modelFolder)), m_files(std::move(files)), m_bases(std::move(bases)),
      m_total(ModelTable::totalBytes(m_files)) {}

ModelDownload::~ModelDownload() {
    // A fetch answers as it ends; let go of first, its answer starts nothing more.
    delete std::exchange(m_fetch, nullptr);
    // A run still pending resolves as false, so whoever awaits the future gets an answer.
    if (m_promise)
        settle(false);
}

// An empty table counts as complete, and a folder under a file's name fails isFile().
bool ModelDownload::complete(const QString& modelFolder, const ModelFiles& files) {
    const QDir folder(modelFolder);
    for (const ModelFile& file : files) {
        const QFileInfo info(folder.filePath(file.name));
        if (!info.isFile() || info.size() != file.size)
            return false;
    }
    return true;
}

QString ModelDownload::failureMessage() const {
    return QStringLiteral(
               "Could not download the dictation model (%1). Check your internet connection and try Repair again.")
        .arg(m_lastError);
}

// The future is taken before nextFile(), which may settle at once (empty table, or every file
// already in place) and null m_promise.
QFuture<bool> ModelDownload::run(bool force) {
    m_promise = std::make_shared<QPromise<bool>>();
    m_promise->start();
    QFuture<bool> future = m_promise->future();
    PrivateFiles::makeFolder(m_folder);
    // Sweeping happens before any fetch starts, so no temp file of this run is removed.
    sweepLeftovers();
    m_force = force;
    m_index = 0;
    m_done = 0;
    nextFile();
    return future;
}

// File names may hold subfolders, and each fetch writes its temp file beside its destination, so
// every distinct parent folder is swept once.
void ModelDownload::sweepLeftovers() const {
    QSet<QString> folders;
    for (const ModelFile& file : m_files)
        folders.insert(QFileInfo(QDir(m_folder).filePath(file.name)).absolutePath());
    for (const QString& path : folders) {
        const QDir folder(path);
        const QStringList leftovers = folder.entryList({QLatin1String(ModelDownloader::kTempPrefix) + QLatin1Char('*')},
                                                       QDir::Files | QDir::Hidden);
        for (const QString& name : leftovers)
            QFile::remove(folder.filePath(name));
    }
}

// With 500 of 2000 bytes done this emits 0.25; an empty table (m_total 0) emits 1.0.
void ModelDownload::report(qint64 done) { emit progressChanged(m_total > 0 ? double(done) / double(m_total) : 1.0); }

void ModelDownload::nextFile() {
    while (m_index < m_files.size()) {
        const ModelFile& file = m_files.at(m_index);
        const QString destination = QDir(m_folder).filePath(file.name);
        const QFileInfo info(destination);
        // With force, a file is fetched again even when its size already matches.
        if (!m_force && info.isFile() && info.size() == file.size) {
            m_done += file.size;
            report(m_done);
            ++m_index;
            continue;
        }
        // A folder or other non-file in a file's place is set aside, so
        // that the fetched file can take its name.
        if (info.exists() && !info.isFile() && !setAside(destination)) {
            m_lastError = QStringLiteral("%1 is not a file and could not be set aside").arg(file.name);
            settle(false);
            return;
        }
        // Without force, a wrong-sized file stays under its name until the rename in accept()
        // replaces it.
        if (m_force)
            QFile::remove(destination);
        emit detailChanged(QLatin1String(kDetail));
        tryBase(0);
        return;
    }
    // Reached only once every index has been passed, by a skip or an accepted fetch.
    settle(true);
}

void ModelDownload::tryBase(int baseIndex) {
    // Once every base has failed, m_lastError keeps the last base's reason; with no bases at all
    // there is none, so a generic one is set.
    if (baseIndex >= m_bases.size()) {
        if (m_bases.isEmpty())
            m_lastError = QStringLiteral("download failed");
        settle(false);
        return;
    }
    // Copied rather than referenced, because the continuation captures it and outlives this call.
    const ModelFile file = m_files.at(m_index);
    const QUrl url = ModelTable::address(m_bases.at(baseIndex), file.name);
    if (!url.isValid()) {
        m_lastError = QStringLiteral("bad URL");
        tryBase(baseIndex + 1);
        return;
    }
    // Per-fetch bytes are added to what earlier files already counted: with m_done at 1000 and 250
    // written, this reports 1250.
    const qint64 base = m_done;
    auto* fetch = new ModelDownloader([this, base](qint64 written, qint64) { report(base + written); });
    m_fetch = fetch;
    // The temp file goes into the destination's folder, so the later move is a rename within one
    // folder.
    const QString folder = QFileInfo(QDir(m_folder).filePath(file.name)).absolutePath();
    fetch->download(url, kIdleTimeout, folder, file.size)
        .then(this, [this, fetch, file, baseIndex](const ModelDownloader::Result& result) {
            // The answer of a fetch this download let go of, as it ends.
            if (fetch != m_fetch)
                return;
            // m_fetch is cleared before tryBase() or nextFile() can start the next fetch and store
            // it there.
            m_fetch->deleteLater();
            m_fetch = nullptr;
            if (result.filePath.isEmpty()) {
                m_lastError = result.error.value_or(QStringLiteral("download failed"));
                tryBase(baseIndex + 1);
                return;
            }
            // accept() sets m_lastError itself and has already removed the refused file.
            if (!accept(result.filePath, file)) {
                tryBase(baseIndex + 1);
                return;
            }
            m_done += file.size;
            report(m_done);
            ++m_index;
            nextFile();
        });
}

bool ModelDownload::accept(const QString& fetched, const ModelFile& file) {
    const QFileInfo info(fetched);
    // A missing file gets size -1, so it never matches. A body cut off at byteLimit + 1 bytes
    // fails here too.
    const qint64 size = info.exists() ? info.size() : -1;
    if (size != file.size) {
        QFile::remove(fetched);
        m_lastError = QStringLiteral("%1 came back %2 bytes, expected %3").arg(file.name).arg(size).arg(file.size);
        return false;
    }
    // rename(2) replaces the old file in one step: the name never holds a part.
    std::error_code error;
    std::filesystem::rename(QFile::encodeName(fetched).toStdString(),
                            QFile::encodeName(QDir(m_folder).filePath(file.name)).toStdString(), error);
    if (error) {
        QFile::remove(fetched);
        m_lastError = QStringLiteral("%1: %2").arg(file.name, QString::fromStdString(error.message()));
        return false;
    }
    // What the engine set aside in the file's place is no longer needed.
    removeAnything(QDir(m_folder).filePath(file.name) + QLatin1String(kDamagedEnding));
    return true;
}

// A false result makes nextFile() end the run with the "could not be set aside" error.
bool ModelDownload::setAside(const QString& path) {
    const QString aside = path + QLatin1String(kDamagedEnding);
    removeAnything(aside);
    return QDir().rename(path, aside);
}

void ModelDownload::removeAnything(const QString& path) {
    const QFileInfo info(path);
    // A symlink to a folder is removed as a link, never recursively through its target.
    if (info.isDir() && !info.isSymLink())
        QDir(path).removeRecursively();
    else
        QFile::remove(path);
}

// Clearing m_promise before finishing makes any later settle(), including the destructor's, do
// nothing.
void ModelDownload::settle(bool ok) {
    if (!m_promise)
        return;
    const auto promise = std::exchange(m_promise, nullptr);
    promise->addResult(ok);
    promise->finish();
}

std::optional<QString> ModelDownload::unfinishedFile() const {
    // After a full success m_index equals the table size, so this yields none; after a failure it
    // names the file being fetched.
    if (m_index < 0 || m_index >= m_files.size())
        return std::nullopt;
    return m_files.at(m_index).name;
}
