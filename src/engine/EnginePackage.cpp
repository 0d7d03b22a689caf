/*
 * Installs the speech engine's environment from a downloaded archive. install() empties a staging
 * folder beside the target and tries each base in order until one yields the archive. A worker
 * thread then lists, unpacks, relocates and proves the archive, and only after that swaps it into
 * place. The promise made by install() is settled once, through settle(): on a failure that ends
 * the install, on the swap's outcome, or as the object is destroyed. m_fetch marks the download
 * under way, so an answer from a fetch that was let go of starts nothing.
 */
#include "engine/EnginePackage.h"

#include "engine/ArchiveListing.h"
#include "engine/DownloadSize.h"
#include "engine/ModelDownloader.h"
#include "engine/ModelTable.h"
#include "engine/SetupChildren.h"
#include "support/DurableFile.h"
#include "support/LineLog.h"
#include "support/Paths.h"
#include "support/PrivateFiles.h"
#include "support/WorkerPool.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QPromise>
#include <QStringDecoder>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <utility>

namespace {

// The idle time-out given to each archive download: 600 s, ten minutes.
constexpr std::chrono::seconds kArchiveIdleTimeout{600};
// An absolute path, so the tar that runs does not depend on the child's PATH.
constexpr auto kTar = "/usr/bin/tar";
const QString kUnpacking = QStringLiteral("Unpacking the speech engine");
const QString kFinishing = QStringLiteral("Finishing setup");

// On a failed launch or an overrun deadline, ok is false and output holds a message instead of the
// child's output.
struct Captured {
    bool ok = false;
    QByteArray output;
};

// Standard error joins the output unless `errors` is SeparateChannels (then
// it is dropped), so a listing is not interleaved with tar's warnings. A
// child still running at `deadline` is ended and fails.
Captured runCapturing(const QString& program, const QStringList& arguments, std::chrono::milliseconds deadline,
                      QProcess::ProcessChannelMode errors = QProcess::MergedChannels) {
    // LC_ALL=C gives tar's listing and messages the C locale's fixed form, whatever the user's
    // locale.
    QProcess process;
    process.setProcessChannelMode(errors);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    process.setProcessEnvironment(environment);
    if (!SetupChildren::start(process, program, arguments, deadline))
        return {false, "could not launch: " + process.errorString().toUtf8()};
    if (!SetupChildren::waitFor(process, deadline)) {
        if (SetupChildren::ending())
            return {false, "ended as the program quit"};
        return {false, QStringLiteral("%1 did not finish within %2 s")
                           .arg(QFileInfo(program).fileName())
                           .arg(std::chrono::duration_cast<std::chrono::seconds>(deadline).count())
                           .toUtf8()};
    }
    // The run counts as ok only on a normal exit with code 0. Under MergedChannels the output read
    // here includes standard error.
    return {process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0, process.readAllStandardOutput()};
}

// The whole output is decoded first, so the cut falls on characters, not bytes. Output that is not
// valid UTF-8 gives an empty tail.
QString tail(const QByteArray& output) {
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(output);
    if (decoder.hasError())
        return {};
    return text.right(EnginePackage::kOutputTail);
}

// The text of a UTF-8 file, or none when it cannot be read or is not UTF-8.
std::optional<QString> readText(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(file.readAll());
    return decoder.hasError() ? std::nullopt : std::optional(text);
}

// Replaces the file's text; its owner's rights (a script's execute bit) stay.
// A failure is logged and leaves the file as it was.
void writeText(const QString& path, const QString& text) {
    if (const std::optional<WriteFailure> failure = DurableFile::write(path, text.toUtf8()))
        EnginePackage::log(QStringLiteral("could not rewrite ") + failure->describe());
}

// Both the placeholder and the build path become `path`. For example, a script line naming the
// build path ends up naming the final environment folder.
QString relocated(QString text, const QString& path) {
    return text.replace(QLatin1String(EnginePackage::kPlaceholder), path)
        .replace(QLatin1String(EnginePackage::kBuildPath), path);
}

// Unpacks a downloaded archive and swaps the result into `into`; the thread
// pool's half of an install. `report` may be called from this thread.
bool unpackAndSwap(const QString& archive, const QString& staging, const QString& into,
                   const EnginePackage::Deadlines& deadlines, const std::function<void(double, QString)>& report) {
    // Removes the whole staging folder, with whatever was unpacked there, and returns false, so
    // each failed step can end with `return abandon(...)`.
    const auto abandon = [&staging](const QString& message) {
        EnginePackage::log(message);
        QDir(staging).removeRecursively();
        return false;
    };
    // The listing is judged by ArchiveListing before anything is unpacked. --numeric-owner and the
    // dropped standard error leave only the entries to judge.
    const Captured listing =
        runCapturing(QLatin1String(kTar), {QStringLiteral("-tvzf"), archive, QStringLiteral("--numeric-owner")},
                     deadlines.tar, QProcess::SeparateChannels);
    if (!listing.ok)
        return abandon(QStringLiteral("tar could not list the archive: ") + tail(listing.output));
    if (const auto reason = ArchiveListing::refusal(listing.output))
        return abandon(QStringLiteral("archive refused: ") + *reason);
    // --no-same-owner makes the unpacked files belong to the account running the program.
    const Captured unpacking = runCapturing(
        QLatin1String(kTar),
        {QStringLiteral("-xzf"), archive, QStringLiteral("-C"), staging, QStringLiteral("--no-same-owner")},
        deadlines.tar);
    if (!unpacking.ok)
        return abandon(QStringLiteral("tar could not unpack the archive: ") + tail(unpacking.output));
    // The archive is no longer needed once unpacked; staging now holds only the unpacked tree.
    QFile::remove(archive);
    const QString unpacked = staging + QStringLiteral("/mlx-venv");
    // exists() follows links, so a bin/python link to nothing counts as missing, and its target is
    // logged.
    const QFileInfo interpreter(unpacked + QStringLiteral("/bin/python"));
    if (!interpreter.exists()) {
        const QString target = interpreter.isSymLink() ? interpreter.symLinkTarget() : QStringLiteral("missing");
        return abandon(QStringLiteral("no runnable interpreter after unpacking; bin/python -> ") + target);
    }
    report(0.95, kFinishing);
    // Paths are rewritten to `into`, the final place, before the import check runs from staging.
    EnginePackage::relocate(unpacked, into);

    // Proved where it was unpacked, so that the former environment stays in
    // place until a working one can take it.
    const Captured check = runCapturing(
        interpreter.filePath(), {QStringLiteral("-c"), QStringLiteral("import mlx_audio.server")}, deadlines.import);
    if (!check.ok)
        return abandon(QStringLiteral("the unpacked engine will not import mlx_audio.server:\n") + tail(check.output));

    // Past the swap the staging folder is gone. A bin/python that does not resolve in place then
    // fails the install, even though the new tree is already at `into`.
    QString error;
    if (!EnginePackage::swapIn(unpacked, into, &error))
        return abandon(QStringLiteral("could not move the engine into place: ") + error);
    QDir(staging).removeRecursively();
    if (!QFileInfo::exists(into + QStringLiteral("/bin/python"))) {
        EnginePackage::log(QStringLiteral("engine installed but bin/python does not resolve"));
        return false;
    }
    EnginePackage::log(QStringLiteral("engine installed and verified"));
    return true;
}

} // namespace

// Staging sits in the same parent folder as m_into, so swapIn's renames stay within one folder.
EnginePackage::EnginePackage(QString into, QList<QUrl> bases, QObject* parent)
    : QObject(parent), m_into(QDir::cleanPath(std::move(into))), m_bases(std::move(bases)),
      m_staging(QFileInfo(m_into).absolutePath() + QLatin1Char('/') + QLatin1String(kStagingName)) {}

// Settling false after the fetch is gone lets a caller's future finish even when the object is
// destroyed mid-install.
EnginePackage::~EnginePackage() {
    // A fetch answers as it ends; let go of it first, and its answer starts nothing more.
    delete std::exchange(m_fetch, nullptr);
    settle(false);
}

// Only the first base with a valid archive URL is looked at. A size is shown only when that URL is
// a local file that exists; for example, an http base gives the text without a size.
QString EnginePackage::downloadingText(const QList<QUrl>& bases) {
    for (const QUrl& base : bases) {
        const QUrl url = ModelTable::below(base, QLatin1String(kArchiveName));
        if (!url.isValid())
            continue;
        const QFileInfo local(url.toLocalFile());
        if (url.isLocalFile() && local.isFile())
            return QStringLiteral("Downloading the speech engine (one time, %1)")
                .arg(DownloadSize::about(local.size()));
        break;
    }
    return QStringLiteral("Downloading the speech engine (one time)");
}

QString EnginePackage::logFile() { return Paths::applicationSupport() + QStringLiteral("/Quorvane/setup.log"); }

void EnginePackage::log(const QString& message) { LineLog(logFile()).append(QStringLiteral("[engine] ") + message); }

// Staging is emptied and recreated before the first base is tried, so nothing from an earlier
// install is reused.
QFuture<bool> EnginePackage::install() {
    m_promise = std::make_shared<QPromise<bool>>();
    m_promise->start();
    QFuture<bool> future = m_promise->future();
    QDir(m_staging).removeRecursively();
    PrivateFiles::makeFolder(m_staging);
    tryBase(0);
    return future;
}

// Each failure that one source can cause moves on to the next base. Past the last base, the
// install fails and every base tried is logged.
void EnginePackage::tryBase(int index) {
    if (index >= m_bases.size()) {
        QStringList tried;
        for (const QUrl& base : m_bases)
            tried.append(base.toString());
        log(QStringLiteral("download failed from every source; tried ") + tried.join(QStringLiteral(", ")));
        QDir(m_staging).removeRecursively();
        settle(false);
        return;
    }
    const QUrl url = ModelTable::below(m_bases.at(index), QLatin1String(kArchiveName));
    if (!url.isValid()) {
        tryBase(index + 1);
        return;
    }
    emit progress(0.0, downloadingText(m_bases));
    // The byte-count callback does nothing, so no download progress is emitted beyond the first
    // text.
    auto* fetch = new ModelDownloader([](qint64, qint64) {});
    m_fetch = fetch;
    // With `this` as context, the continuation runs on this object's thread, and only while the
    // object exists.
    fetch->download(url, kArchiveIdleTimeout, m_staging, kMaxArchiveBytes)
        .then(this, [this, fetch, index](const ModelDownloader::Result& result) {
            // The answer of a fetch this install let go of, as it ends.
            if (fetch != m_fetch)
                return;
            m_fetch->deleteLater();
            m_fetch = nullptr;
            // An empty file path means this source failed; the next base is tried.
            if (result.filePath.isEmpty()) {
                tryBase(index + 1);
                return;
            }
            const qint64 size = QFileInfo(result.filePath).size();
            // An oversized archive ends the whole install rather than trying another base.
            if (size > kMaxArchiveBytes) {
                QFile::remove(result.filePath);
                log(QStringLiteral("archive refused: download over 1 GiB"));
                QDir(m_staging).removeRecursively();
                settle(false);
                return;
            }
            const QString archive = m_staging + QLatin1Char('/') + QLatin1String(kArchiveName);
            QFile::remove(archive);
            // Any file left at the archive name is removed first. If the rename still fails, the
            // download is dropped and the next base is tried.
            if (!QFile::rename(result.filePath, archive)) {
                QFile::remove(result.filePath);
                tryBase(index + 1);
                return;
            }
            emit progress(0.85, kUnpacking);
            log(QStringLiteral("downloaded %1 bytes").arg(size));
            emit progress(0.9, kUnpacking);
            unpack(archive);
        });
}

void EnginePackage::unpack(const QString& archive) {
    QPointer<EnginePackage> self(this);
    // unpackAndSwap calls this on a pool thread. The progress is queued to this object's thread,
    // and the QPointer drops it if the object is gone by then.
    const auto report = [self](double fraction, QString detail) {
        QMetaObject::invokeMethod(
            self,
            [self, fraction, detail] {
                if (self)
                    emit self->progress(fraction, detail);
            },
            Qt::QueuedConnection);
    };
    WorkerPool::run(unpackAndSwap, archive, m_staging, m_into, m_deadlines, report).then(this, [this](bool ok) {
        settle(ok);
    });
}

// std::exchange clears m_promise before finishing it, so only the first call settles, and later
// calls, the destructor's among them, do nothing.
void EnginePackage::settle(bool ok) {
    if (!m_promise)
        return;
    const auto promise = std::exchange(m_promise, nullptr);
    promise->addResult(ok);
    promise->finish();
}

// A stale outgoing entry is removed both as a folder and as a file or link. hadFormer counts a
// dangling link at `into` too. If the new tree cannot be renamed in, the former one is renamed
// back, so `into` ends as it was, unless that rename back also fails.
bool EnginePackage::swapIn(const QString& unpacked, const QString& into, QString* error) {
    // The former environment goes aside first and comes back if the new one
    // cannot take its place.
    const QString outgoing = QFileInfo(into).absolutePath() + QLatin1Char('/') + QLatin1String(kOutgoingName);
    QDir(outgoing).removeRecursively();
    QFile::remove(outgoing);
    const QFileInfo former(into);
    const bool hadFormer = former.exists() || former.isSymLink();
    if (hadFormer && !QDir().rename(into, outgoing)) {
        *error = QStringLiteral("the former engine could not be moved aside");
        return false;
    }
    if (!QFileInfo(unpacked).isDir() || !QDir().rename(unpacked, into)) {
        if (hadFormer)
            QDir().rename(outgoing, into);
        *error = QStringLiteral("%1 could not be renamed to %2").arg(unpacked, into);
        return false;
    }
    QDir(outgoing).removeRecursively();
    QFile::remove(outgoing);
    return true;
}

// pyvenv.cfg is rewritten whenever it reads as UTF-8. In bin, only regular files from 1 byte to
// kMaxRelocatedBytes are looked at; links are skipped. Files that cannot be read as UTF-8, such as
// binaries, are left alone, as are files naming neither path.
void EnginePackage::relocate(const QString& environment, const QString& path) {
    const QString config = environment + QStringLiteral("/pyvenv.cfg");
    if (const auto text = readText(config))
        writeText(config, relocated(*text, path));
    const QDir bin(environment + QStringLiteral("/bin"));
    if (!bin.exists())
        return;
    const QFileInfoList entries = bin.entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        if (entry.isSymLink() || !entry.isFile() || entry.size() < 1 || entry.size() > kMaxRelocatedBytes)
            continue;
        const auto text = readText(entry.filePath());
        if (!text || (!text->contains(QLatin1String(kPlaceholder)) && !text->contains(QLatin1String(kBuildPath))))
            continue;
        writeText(entry.filePath(), relocated(*text, path));
    }
}
