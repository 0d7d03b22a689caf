/*
 * Keeps the single local model server: probes it over HTTP, frees a port left by a stale server,
 * launches the guarded interpreter, polls until it answers, warms it, and ends it on memory
 * pressure or destruction. ensureStarted drives the chain probeStatus, the stale replacer, probe,
 * afterProbe, then warm or launchAndPoll, launch and poll, ending in warm. Each step calls its
 * `done` once, and that call finishes the future made by asFuture or asVoidFuture. m_lock guards
 * only the ready flag, the in-use count and the pending release; everything else stays on the
 * object's thread.
 */
#include "engine/LlmServer.h"

#include "engine/EngineHttp.h"
#include "engine/EngineKey.h"
#include "engine/EngineTrust.h"
#include "engine/ForeignListener.h"
#include "engine/MlxServer.h"
#include "engine/OwnConnections.h"
#include "engine/StaleEngine.h"
#include "platform/ChildProcesses.h"
#include "platform/MemoryPressure.h"
#include "platform/Platform.h"
#include "support/Bundle.h"
#include "support/SharedInstance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>
#include <QPromise>
#include <QThread>
#include <QTimer>

#include <memory>
#include <utility>

namespace {

// The status of a server that answers and accepts this run's key; 401 and 403 show that something
// answers but refuses the key.
constexpr int kHttpOk = 200;
// What a server under the guard answers a request without this run's key.
constexpr int kUnauthorized = 401;
constexpr int kForbidden = 403;

// The guard the server module runs under; empty when the resource is missing.
QString guard() {
    // Read anew on each launch; an empty result makes launchAndPoll give up without starting
    // anything.
    QFile resource(Bundle::resource(QStringLiteral("engine/model-server-guard.py")));
    return resource.open(QIODevice::ReadOnly) ? QString::fromUtf8(resource.readAll()) : QString();
}

// Wraps a callback-style step into a future.
template <typename T, typename Start> QFuture<T> asFuture(Start start) {
    // The shared pointer keeps the promise alive until the callback runs; the future finishes only
    // if `start` calls it.
    auto promise = std::make_shared<QPromise<T>>();
    promise->start();
    start([promise](T value) {
        promise->addResult(std::move(value));
        promise->finish();
    });
    return promise->future();
}

QFuture<void> asVoidFuture(const std::function<void(std::function<void()>)>& start) {
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    start([promise] { promise->finish(); });
    return promise->future();
}

} // namespace

// The one cleanup model server process, asked by the free functions of its clients.
LlmServer& LlmServer::shared() { return SharedInstance<LlmServer>::get(); }

LlmServer::LlmServer() : LlmServer(Config{}) {}

LlmServer::LlmServer(Config config, StaleReplacer replaceStale, QObject* parent)
    : QObject(parent), m_config(std::move(config)), m_replaceStale(std::move(replaceStale)) {
    // The default replacer keeps one verdicts object for the life of this instance, so listeners
    // it chose to leave running are remembered between calls.
    if (!m_replaceStale)
        m_replaceStale = [verdicts = std::make_shared<ListenerVerdicts>()](quint16 port,
                                                                           std::function<bool(const QString&)> keep) {
            return StaleEngine::replaceIfStale(port, std::move(keep), {}, StaleEngine::kCheckInterval, verdicts);
        };
}

LlmServer::~LlmServer() { stopIfOwned(); }

QString LlmServer::modelFromEnvironment() {
    // A variable that is set but empty yields an empty model name rather than the default.
    if (qEnvironmentVariableIsSet("QV_CLEANUP_MODEL"))
        return qEnvironmentVariable("QV_CLEANUP_MODEL");
    return QStringLiteral("mlx-community/Qwen3-4B-Instruct-2507-4bit");
}

QString LlmServer::model() {
    // A static local, read once per process, so later changes to the environment are ignored.
    static const QString name = modelFromEnvironment();
    return name;
}

std::optional<QString> LlmServer::venvPython() {
    const QString root = MlxServer::engineRoot();
    // mlx-venv is preferred when both exist.
    for (const char* venv : {"/mlx-venv/bin/python", "/llm-venv/bin/python"}) {
        const QString path = root + QLatin1String(venv);
        if (QFileInfo::exists(path))
            return path;
    }
    return std::nullopt;
}

bool LlmServer::modelPackaged() {
    const std::optional<QString> python = venvPython();
    if (!python)
        return false;
    // Any python3* folder beside the interpreter's bin that holds the server package counts.
    const QDir lib(QFileInfo(*python).absolutePath() + QStringLiteral("/../lib"));
    for (const QString& version : lib.entryList({QStringLiteral("python3*")}, QDir::Dirs)) {
        if (QFileInfo(lib.filePath(version + QStringLiteral("/site-packages/mlx_lm/__init__.py"))).isFile())
            return true;
    }
    return false;
}

bool LlmServer::servesModel(const QString& commandLine, const QString& model) {
    // The trailing space stops "--model a/b" from matching "--model a/b-8bit"; it also needs
    // another argument after the name, as --host follows --model in launch.
    return commandLine.contains(QStringLiteral("--model ") + model + QLatin1Char(' '));
}

QUrl LlmServer::baseUrl() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_config.port)); }

// ---- Probes and warm-up

void LlmServer::noteHeld(bool held) {
    if (!held) {
        m_heldNoted = false;
        return;
    }
    // exchange returns the old flag, so only the first of a run of held answers is logged, and any
    // answer that is not held resets it.
    if (!std::exchange(m_heldNoted, true))
        MlxServer::note(ForeignListener::message(m_config.port));
}

void LlmServer::probeStatus(std::function<void(const HttpAnswer&)> done) {
    QNetworkRequest request(baseUrl().resolved(QUrl(QStringLiteral("v1/models"))));
    EngineHttp::send(request, "GET", {}, int(m_config.probeTimeout.count()))
        .then(this, [this, done = std::move(done)](const HttpAnswer& answer) {
            noteHeld(answer.heldByAnotherAccount);
            done(answer);
        });
}

void LlmServer::probe(std::function<void(bool)> done) {
    // Timeouts and 401 or 403 replies all count as not up.
    probeStatus([done = std::move(done)](const HttpAnswer& answer) { done(answer.status == kHttpOk); });
}

QFuture<bool> LlmServer::isUp() {
    return asFuture<bool>([this](std::function<void(bool)> done) { probe(std::move(done)); });
}

void LlmServer::warm(std::function<void()> done) {
    QNetworkRequest request(baseUrl().resolved(QUrl(QStringLiteral("v1/chat/completions"))));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    // Four tokens keep the warm-up short; what it waits for is the model being loaded.
    const QJsonObject body{
        {QStringLiteral("model"), m_config.model},
        {QStringLiteral("messages"),
         QJsonArray{QJsonObject{{QStringLiteral("role"), QStringLiteral("user")},
                                {QStringLiteral("content"), QStringLiteral("Say ready.")}}}},
        {QStringLiteral("max_tokens"), 4},
    };
    EngineHttp::send(request, "POST", QJsonDocument(body).toJson(QJsonDocument::Compact),
                     int(m_config.warmUpTimeout.count()))
        .then(this, [this, done = std::move(done)](const HttpAnswer& answer) {
            noteHeld(answer.heldByAnotherAccount);
            {
                QMutexLocker locker(&m_lock);
                // Written under the lock because isReady may be called from other threads.
                m_ready = answer.status == kHttpOk;
            }
            done();
        });
}

QFuture<void> LlmServer::warmUp() {
    return asVoidFuture([this](std::function<void()> done) { warm(std::move(done)); });
}

// ---- Start

QFuture<void> LlmServer::ensureStarted() {
    return asVoidFuture([this](std::function<void()> done) {
        // Clears a server that has died before probing, so the probe's failure leads to a relaunch
        // and the death counts toward maxRelaunches.
        forgetDeadProcess();
        probeStatus([this, done](const HttpAnswer& answer) {
            // A port held by another account is left alone: no launch, no replacement.
            if (answer.heldByAnotherAccount) {
                {
                    QMutexLocker locker(&m_lock);
                    m_ready = false;
                }
                done();
                return;
            }
            const int status = answer.status;
            // With our own process present there is nothing to replace; the probe result goes
            // straight to afterProbe.
            if (m_process) {
                afterProbe(status == kHttpOk, done);
                return;
            }
            // No reply, a timeout or another status means nothing of ours answers; a second probe
            // decides through afterProbe whether to warm or launch.
            if (status != kHttpOk && status != kUnauthorized && status != kForbidden) {
                probe([this, done](bool again) { afterProbe(again, done); });
                return;
            }
            // Something we did not launch holds the port: a server of another
            // model from this engine folder is replaced, one of ours is kept,
            // unless it refuses this run's key (another run launched it).
            const QString model = m_config.model;
            // A refused key makes `keep` reject every command line, leaving the replacer free to
            // clear the port.
            const bool refused = status != kHttpOk;
            m_replaceStale(m_config.port, [model, refused](const QString& commandLine) {
                return !refused && servesModel(commandLine, model);
            }).then(this, [this, done](bool) { probe([this, done](bool again) { afterProbe(again, done); }); });
        });
    });
}

void LlmServer::afterProbe(bool up, std::function<void()> done) {
    if (up) {
        warm(std::move(done));
        return;
    }
    if (m_process) {
        done(); // ours is still loading; the poll of its launch warms it
        return;
    }
    launchAndPoll(std::move(done));
}

void LlmServer::forgetDeadProcess() {
    // Only a process that exists and has already stopped is forgotten.
    if (!m_process || m_process->state() != QProcess::NotRunning)
        return;
    MlxServer::note(QStringLiteral("the cleanup model server stopped (exit status %1)").arg(m_process->exitCode()));
    (void)retire(m_process, kEndPatience);
    m_process.clear();
    ++m_relaunches;
}

void LlmServer::launchAndPoll(std::function<void()> done) {
    const std::optional<QString> python = venvPython();
    const QString guardText = guard();
    // m_relaunches grows on each death, so with maxRelaunches 3 the fourth death stops launches:
    // one launch and three relaunches in all.
    if (!python || guardText.isEmpty() || m_relaunches > m_config.maxRelaunches) {
        done();
        return;
    }
    // The server could not bind its port while a connection of the program
    // holds it as its own end.
    OwnConnections::whenLetGo(m_config.port, this, [this, python = *python, guardText, done = std::move(done)] {
        launch(python, guardText, done);
    });
}

void LlmServer::launch(const QString& python, const QString& guardText, std::function<void()> done) {
    if (m_process) {
        done(); // launched by another start meanwhile; its poll warms it
        return;
    }
    // Parented to this object, so a process still held is destroyed along with it.
    auto* process = new QProcess(this);
    process->setProgram(python);
    // After -c, Python passes the remaining words to the guard code as its arguments, so "-m", the
    // module name and the server options reach the guard, not the interpreter.
    process->setArguments({QStringLiteral("-c"), guardText, QStringLiteral("-m"), QStringLiteral("mlx_lm"),
                           QStringLiteral("server"), QStringLiteral("--model"), m_config.model,
                           QStringLiteral("--host"), QStringLiteral("127.0.0.1"), QStringLiteral("--port"),
                           QString::number(m_config.port)});
    process->setProcessEnvironment(EngineKey::withKey(
        EngineTrust::environment(QProcessEnvironment::systemEnvironment(), EngineTrust::bundledList())));
    // Output goes nowhere, so nothing is read from the child's channels (opened NotOpen below).
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    // The server goes when this program goes, even when it is killed.
    if (ChildProcesses* children = Platform::current().childProcesses)
        children->endWithThisProgram(*process);
    process->start(QIODevice::NotOpen);
    // A failed start leaves the process NotRunning right away; done is still called so the future
    // finishes.
    if (process->state() == QProcess::NotRunning) {
        process->deleteLater();
        done();
        return;
    }
    m_process = process;
    // With the defaults, polling lasts up to 14400 × 250 ms, which is one hour.
    poll(process, m_config.pollAttempts, std::move(done));
}

void LlmServer::poll(QPointer<QProcess> launched, int attemptsLeft, std::function<void()> done) {
    // Stop waiting for a server that has gone (it died, or was released or stopped).
    if (attemptsLeft <= 0 || !launched || launched != m_process || launched->state() == QProcess::NotRunning) {
        done();
        return;
    }
    // The timer's context is this, so the poll is dropped if the server object is destroyed first.
    QTimer::singleShot(m_config.pollSleep, this, [this, launched, attemptsLeft, done = std::move(done)] {
        probe([this, launched, attemptsLeft, done](bool up) {
            if (up)
                warm(done);
            else
                poll(launched, attemptsLeft - 1, done);
        });
    });
}

// ---- Memory

void LlmServer::watchMemory() {
    MemoryPressure* pressure = Platform::current().memoryPressure;
    if (!pressure)
        return;
    QPointer<LlmServer> self(this);
    // Any pressure level triggers a release; the QPointer skips the call once the object is gone.
    pressure->watch([self](MemoryPressure::Level) {
        if (self)
            self->onPressure();
    });
}

void LlmServer::onPressure() {
    if (!m_process)
        return;
    {
        QMutexLocker locker(&m_lock);
        // With requests in flight the release is only marked; the endRequest that brings the count
        // to zero performs it.
        if (m_inUse >= 1) {
            m_releasePending = true;
            return;
        }
    }
    releaseNow();
}

void LlmServer::releaseNow() {
    // endRequest may call this from a worker thread, so the work is queued onto the object's
    // thread.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, &LlmServer::releaseNow, Qt::QueuedConnection);
        return;
    }
    {
        QMutexLocker locker(&m_lock);
        m_ready = false;
        m_releasePending = false;
    }
    if (!m_process)
        return;
    MlxServer::note(QStringLiteral("memory is short: released the cleanup model"));
    endIfOwned();
}

QProcess* LlmServer::takeOwnedForEnd() {
    {
        QMutexLocker locker(&m_lock);
        m_ready = false;
    }
    QProcess* process = m_process;
    // Cleared before terminating so that poll and ensureStarted treat the server as gone from this
    // point on.
    m_process.clear();
    if (process)
        process->terminate();
    return process;
}

void LlmServer::stopIfOwned() {
    QProcess* process = takeOwnedForEnd();
    if (!process)
        return;
    // Blocks the caller up to three seconds, then kills and waits up to one more second.
    if (!process->waitForFinished(3000)) {
        process->kill();
        process->waitForFinished(1000);
    }
    delete process;
}

QFuture<void> LlmServer::endIfOwned(std::chrono::milliseconds patience) {
    QProcess* process = takeOwnedForEnd();
    return process ? retire(process, patience) : QtFuture::makeReadyFuture();
}

QFuture<void> LlmServer::retire(QProcess* process, std::chrono::milliseconds patience) {
    // A process that has already ended needs no waiting; it is deleted later and a finished future
    // returned.
    if (process->state() == QProcess::NotRunning) {
        process->deleteLater();
        return QtFuture::makeReadyFuture();
    }
    auto gone = std::make_shared<QPromise<void>>();
    gone->start();
    // Both the connection and the kill timer use the process as context, so neither outlives the
    // deleted process.
    connect(process, &QProcess::finished, process, [process, gone] {
        gone->finish();
        process->deleteLater();
    });
    QTimer::singleShot(patience, process, [process] { process->kill(); });
    return gone->future();
}

// ---- In-use protocol

bool LlmServer::isReady() const {
    QMutexLocker locker(&m_lock);
    return m_ready;
}

void LlmServer::beginRequest() {
    QMutexLocker locker(&m_lock);
    ++m_inUse;
}

void LlmServer::endRequest() {
    bool release = false;
    {
        QMutexLocker locker(&m_lock);
        --m_inUse;
        // Only the last request to end performs a release that pressure deferred.
        release = m_inUse == 0 && m_releasePending;
    }
    if (release)
        releaseNow();
}

int LlmServer::requestsInFlight() const {
    QMutexLocker locker(&m_lock);
    return m_inUse;
}

bool LlmServer::isReleasePending() const {
    QMutexLocker locker(&m_lock);
    return m_releasePending;
}

// Zero stands for no process owned.
qint64 LlmServer::processId() const { return m_process ? m_process->processId() : 0; }
