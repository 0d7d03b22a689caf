/*
 * Takes an offered release from its URL into a fresh folder beside the install folder, verifies
 * and unpacks it on the worker pool, and then hands over to exchangeInto. install checks the URL
 * and the signature length, makes the folder with an owner-only mode and a marker file, and
 * streams the reply into the archive file under a byte cap. The finished handler passes control to
 * afterDownload, whose pool job reports the first problem as a sentence. Every failure on the way
 * ends in fail(), and sweepWorkFolders later deletes only folders that carry the marker.
 */
#include "install/UpdateCheck.h"

#include "install/UpdateRequests.h"
#include "support/WorkerPool.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUuid>

// The download of an offered release into a work folder of its own, and the
// sweep of the work folders earlier updates left.

using UpdateRequests::abortAfter;
using UpdateRequests::answeredOk;
using UpdateRequests::isHttps;
using UpdateRequests::makeRequest;

namespace {

constexpr const char* kArchiveName = "Quorvane.archive";
constexpr const char* kUnpackedName = "unpacked";
constexpr qint64 kDownloadChunkBytes = 1024 * 1024;
// The marker an update puts into its work folder: only folders holding it are swept.
constexpr const char* kWorkMarkerName = ".quorvane-update-work";
// A UUID without braces, as the work folder's name carries it.
constexpr qsizetype kUuidLength = 36;

} // namespace

void UpdateCheck::install(const UpdateManifest& manifest) {
    // In StrictMode a malformed URL is made invalid rather than repaired. Invalid and relative
    // URLs end as BadUrl, while a valid URL that is not https is a plain failure.
    const QUrl url(manifest.url, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative()) {
        finish(Outcome::BadUrl);
        return;
    }
    if (!isHttps(url) || manifest.signature.size() != ReleaseArchive::kSignatureBytes) {
        fail();
        return;
    }
    // Beside the install folder: the exchange needs one file system.
    const QString parent = QFileInfo(*m_settings.installFolder).path();
    // The UUID is written upper-case without braces, 36 characters long, which is the shape
    // sweepWorkFolders checks before deleting anything.
    const QString work = parent + QLatin1Char('/') + QLatin1String(kWorkFolderPrefix)
                         + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    m_work = work;
    // NewOnly makes creating the marker, and below the archive, fail if the file already exists.
    // The temporary QFile for the marker closes when this expression ends.
    if (!QDir().mkdir(work)
        || !QFile::setPermissions(work, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)
        || !QFile(work + QLatin1Char('/') + QLatin1String(kWorkMarkerName))
                .open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        fail();
        return;
    }
    const QString archivePath = work + QLatin1Char('/') + QLatin1String(kArchiveName);
    auto file = std::make_shared<QFile>(archivePath);
    if (!file->open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        fail();
        return;
    }
    QNetworkReply* reply = m_network.get(makeRequest(url, m_settings.stallTimeout, m_settings.ssl));
    abortAfter(reply, m_settings.downloadDeadline);
    // Small pieces: writing one of tens of megabytes would stall the GUI thread.
    reply->setReadBufferSize(kDownloadChunkBytes);
    const qint64 cap = m_settings.maxArchiveBytes;
    auto tooBig = std::make_shared<bool>(false);
    connect(reply, &QNetworkReply::readyRead, reply, [reply, file, cap, tooBig] {
        const QByteArray chunk = reply->readAll();
        // The cap is checked on every chunk. With a 200 MB cap and 199.5 MB already written, a 1
        // MB chunk aborts the reply and none of that chunk is written.
        if (file->size() + chunk.size() > cap) {
            *tooBig = true;
            reply->abort();
            return;
        }
        // A short write aborts the reply, which ends the download early.
        if (file->write(chunk) != chunk.size())
            reply->abort();
    });
    connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, cap, tooBig] {
        // A declared Content-Length above the cap stops the download before the body is read. A
        // missing header converts to 0 and passes.
        if (reply->header(QNetworkRequest::ContentLengthHeader).toLongLong() > cap) {
            *tooBig = true;
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, file, tooBig, manifest, work, archivePath] {
        // deleteLater, because the reply is still emitting finished.
        reply->deleteLater();
        // Writes bytes that arrived after the last readyRead.
        if (!*tooBig && reply->isOpen())
            file->write(reply->readAll());
        // flush tells whether the buffered bytes reached the file; a failure counts as a failed
        // download.
        const bool written = file->flush();
        file->close();
        if (*tooBig || !answeredOk(reply) || !written) {
            qCWarning(lcUpdate) << "download failed:" << reply->errorString();
            fail();
            return;
        }
        afterDownload(manifest, work, archivePath);
    });
}

void UpdateCheck::afterDownload(const UpdateManifest& manifest, const QString& work, const QString& archive) {
    const QString unpacked = work + QLatin1Char('/') + QLatin1String(kUnpackedName);
    const QByteArray key = m_settings.releaseKey;
    const ReleaseArchive::Limits limits = m_settings.unpackLimits;
    // The values are copied into the job because it runs on a pool thread. The signature is
    // checked over the whole archive before any entry is unpacked.
    WorkerPool::run([archive, unpacked, key, signature = manifest.signature, limits]() -> std::optional<QString> {
        if (!ReleaseArchive::verify(archive, signature, key))
            return QStringLiteral("the archive's signature does not match");
        // mkdir fails if the folder already exists, so an unpack never goes into a folder left
        // from before.
        if (!QDir().mkdir(unpacked))
            return QStringLiteral("no folder to unpack into");
        return ReleaseArchive::unpack(archive, unpacked, limits);
    }).then(this, [this, manifest, work, unpacked](std::optional<QString> error) {
        // A nullopt error means both verify and unpack succeeded.
        if (error) {
            qCWarning(lcUpdate) << "update refused:" << *error;
            fail();
            return;
        }
        exchangeInto(manifest, work, unpacked);
    });
}

void UpdateCheck::sweepWorkFolders() {
    if (!m_settings.installFolder)
        return;
    const QDir parent(QFileInfo(*m_settings.installFolder).path());
    const QString prefix = QLatin1String(kWorkFolderPrefix);
    // NoSymLinks keeps links out of the list, and Hidden lets names that start with a dot be
    // listed.
    const QStringList left =
        parent.entryList({prefix + QLatin1Char('*')}, QDir::Dirs | QDir::NoSymLinks | QDir::Hidden);
    for (const QString& name : left) {
        // Only a folder an update made: its exact name and the marker inside.
        const QString id = name.mid(prefix.size());
        // The id is the text after the prefix. It must be 36 characters that QUuid parses, and the
        // marker must exist as a file inside; any other folder is left alone.
        if (id.size() != kUuidLength || QUuid::fromString(id).isNull()
            || !QFileInfo(parent.filePath(name) + QLatin1Char('/') + QLatin1String(kWorkMarkerName)).isFile())
            continue;
        QDir(parent.filePath(name)).removeRecursively();
    }
}
