#include "engine/ModelDownloader.h"

#include "support/PrivateFiles.h"
#include "support/WorkerPool.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPromise>
#include <QTimer>
#include <QUuid>

#include <optional>

namespace {

constexpr qint64 kFileChunk = 1 << 20;
constexpr int kStatusOk = 200;
constexpr int kStatusNotFound = 404;
constexpr auto kCancelled = "download cancelled";

QString httpError(int status) { return QStringLiteral("HTTP %1").arg(status); }

} // namespace

// The way back from a copy on a worker to the downloader that waits for it,
// open until the downloader goes. What goes back goes as a call queued to the
// downloader, posted under the lock that the downloader's end takes too, and
// Qt drops an object's queued calls when it goes: nothing reaches a freed
// downloader. The answer waits here until the downloader takes it, so that
// the file of an answer nobody takes is removed.
struct ModelDownloader::CopyLink {
    explicit CopyLink(ModelDownloader* waiting) : downloader(waiting) {}

    // Whether the downloader still waits for the copy.
    bool wanted() const {
        const QMutexLocker lock(&mutex);
        return downloader != nullptr;
    }

    // Runs `call` on the downloader's thread, while it waits.
    void post(std::function<void(ModelDownloader&)> call) {
        const QMutexLocker lock(&mutex);
        postLocked(std::move(call));
    }

    // Leaves the copy's answer for the downloader and tells it.
    void answer(Result result) {
        const QMutexLocker lock(&mutex);
        if (!downloader) {
            removeFile(result);
            return;
        }
        answered = std::move(result);
        postLocked([](ModelDownloader& waiting) { waiting.takeCopy(); });
    }

    std::optional<Result> take() {
        const QMutexLocker lock(&mutex);
        return std::exchange(answered, std::nullopt);
    }

    // The downloader's end: nothing reaches it any more, and an answer it did
    // not take loses its file.
    void close() {
        const QMutexLocker lock(&mutex);
        downloader = nullptr;
        if (answered)
            removeFile(*std::exchange(answered, std::nullopt));
    }

private:
    void postLocked(std::function<void(ModelDownloader&)> call) {
        if (downloader)
            QMetaObject::invokeMethod(
                downloader, [waiting = downloader, call = std::move(call)] { call(*waiting); }, Qt::QueuedConnection);
    }
    static void removeFile(const Result& result) {
        if (!result.filePath.isEmpty())
            QFile::remove(result.filePath);
    }

    mutable QMutex mutex;
    ModelDownloader* downloader;
    std::optional<Result> answered;
};

ModelDownloader::ModelDownloader(Progress onProgress, QObject* parent)
    : QObject(parent), m_onProgress(std::move(onProgress)) {}

ModelDownloader::~ModelDownloader() {
    if (m_copy)
        m_copy->close();
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
    }
    finish({.filePath = {}, .status = m_lastStatus, .error = QLatin1String(kCancelled)});
}

QFuture<ModelDownloader::Result> ModelDownloader::download(const QUrl& url, std::chrono::seconds timeout,
                                                           const QString& folder, qint64 byteLimit) {
    m_promise = std::make_shared<QPromise<Result>>();
    m_promise->start();
    QFuture<Result> future = m_promise->future();
    m_folder = folder;
    m_byteLimit = byteLimit;
    if (url.isLocalFile()) {
        const QString path = url.toLocalFile();
        // Queued, so the answer never arrives before the caller holds the future.
        QTimer::singleShot(0, this, [this, path] { readFile(path); });
    } else {
        fetchNetwork(url, timeout);
    }
    return future;
}

QString ModelDownloader::targetPath() const {
    return QDir(m_folder).filePath(QLatin1String(kTempPrefix) + QUuid::createUuid().toString(QUuid::WithoutBraces));
}

bool ModelDownloader::openTarget() {
    PrivateFiles::makeFolder(m_folder);
    m_target = std::make_unique<QFile>(targetPath());
    return PrivateFiles::open(*m_target, QIODevice::WriteOnly | QIODevice::Truncate);
}

// Copies on a worker: a large file, or one on a slow disk, must not hold the
// GUI thread. Its progress and its answer come back in the order it sends
// them, through the link.
void ModelDownloader::readFile(const QString& path) {
    PrivateFiles::makeFolder(m_folder);
    m_copy = std::make_shared<CopyLink>(this);
    (void)WorkerPool::run([link = m_copy, path, target = targetPath(), limit = m_byteLimit] {
        link->answer(copyFile(path, target, limit, *link));
    });
}

void ModelDownloader::reportCopied(qint64 written, qint64 expected) {
    if (!m_resumed)
        m_onProgress(written, expected);
}

void ModelDownloader::takeCopy() {
    if (std::optional<Result> result = m_copy->take())
        finish(std::move(*result));
}

ModelDownloader::Result ModelDownloader::copyFile(const QString& path, const QString& target, qint64 byteLimit,
                                                  CopyLink& link) {
    QFile source(path);
    if (!source.open(QIODevice::ReadOnly)) {
        const int status = source.exists() ? -1 : kStatusNotFound;
        return {.filePath = {},
                .status = status,
                .error = status == kStatusNotFound ? httpError(status) : source.errorString()};
    }
    const Result cancelled{.filePath = {}, .status = -1, .error = QLatin1String(kCancelled)};
    // The source may have taken its time to open.
    if (!link.wanted())
        return cancelled;
    QFile copy(target);
    if (!PrivateFiles::open(copy, QIODevice::WriteOnly | QIODevice::Truncate))
        return {.filePath = {}, .status = -1, .error = copy.errorString()};
    const auto failed = [&copy](Result result) {
        copy.close();
        copy.remove();
        return result;
    };
    const qint64 expected = source.size();
    qint64 written = 0;
    while (written <= byteLimit) {
        const QByteArray chunk = source.read(std::min(kFileChunk, byteLimit + 1 - written));
        if (chunk.isEmpty())
            break;
        if (copy.write(chunk) != chunk.size())
            return failed({.filePath = {}, .status = kStatusOk, .error = copy.errorString()});
        written += chunk.size();
        // Each chunk may have waited long for the disk.
        if (!link.wanted())
            return failed(cancelled);
        link.post([written, expected](ModelDownloader& downloader) { downloader.reportCopied(written, expected); });
    }
    if (source.error() != QFileDevice::NoError)
        return failed({.filePath = {}, .status = -1, .error = source.errorString()});
    copy.close();
    return {.filePath = copy.fileName(), .status = kStatusOk, .error = std::nullopt};
}

void ModelDownloader::fetchNetwork(const QUrl& url, std::chrono::seconds timeout) {
    if (!m_session)
        m_session = new QNetworkAccessManager(this);
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(int(std::chrono::duration_cast<std::chrono::milliseconds>(timeout).count()));
    m_reply = m_session->get(request);
    connect(m_reply, &QNetworkReply::readyRead, this, &ModelDownloader::onReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &ModelDownloader::onFinished);
    connect(m_reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
        if (!m_resumed && received > 0)
            m_onProgress(std::min(received, m_written), total);
    });
}

void ModelDownloader::onReadyRead() {
    if (m_resumed)
        return;
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid())
        m_lastStatus = status.toInt();
    if (m_lastStatus != kStatusOk) {
        m_reply->readAll(); // an error page is not kept
        return;
    }
    if (!m_target && !openTarget()) {
        finish({.filePath = {}, .status = m_lastStatus, .error = m_target->errorString()});
        return;
    }
    const QByteArray chunk = m_reply->read(m_byteLimit + 1 - m_written);
    if (m_target->write(chunk) != chunk.size()) {
        finish({.filePath = {}, .status = m_lastStatus, .error = m_target->errorString()});
        return;
    }
    m_written += chunk.size();
    if (m_written > m_byteLimit) {
        // Longer than the file can be: keep what came and stop the transfer.
        m_target->close();
        finish({.filePath = m_target->fileName(), .status = kStatusOk, .error = std::nullopt});
    }
}

void ModelDownloader::onFinished() {
    if (m_resumed)
        return;
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const int code = status.isValid() ? status.toInt() : m_lastStatus;
    if (code == kStatusOk && m_reply->error() == QNetworkReply::NoError) {
        onReadyRead();
        if (m_resumed)
            return;
        if (!m_target && !openTarget()) {
            finish({.filePath = {}, .status = code, .error = m_target->errorString()});
            return;
        }
        m_target->close();
        finish({.filePath = m_target->fileName(), .status = kStatusOk, .error = std::nullopt});
        return;
    }
    // A transfer that began with 200 and broke off fails for the transport's reason.
    if (status.isValid() && code != kStatusOk) {
        finish({.filePath = {}, .status = code, .error = httpError(code)});
        return;
    }
    finish({.filePath = {}, .status = code, .error = m_reply->errorString()});
}

void ModelDownloader::finish(Result result) {
    if (std::exchange(m_resumed, true))
        return;
    if (result.filePath.isEmpty() && m_target) {
        m_target->close();
        m_target->remove();
    }
    if (m_reply) {
        m_reply->disconnect(this);
        if (m_reply->isRunning())
            m_reply->abort();
        m_reply->deleteLater();
        m_reply = nullptr;
    }
    if (m_promise) {
        m_promise->addResult(std::move(result));
        m_promise->finish();
    }
}
