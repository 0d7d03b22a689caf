/*
 * Provisions the speech engine in stages: a Python environment that must import the speech server,
 * the dictation model files, and warmed-up speech and cleanup servers. Each step reports itself
 * through setStage, setProgress and setDetail, and the signals they emit. run() is the ordinary
 * path: check, then install or build, then fetch the models, then warm up. repair() reinstalls the
 * environment, falls back to rebuilding it in a side folder that is swapped in, and then proves
 * the model with a silent test transcription. begin() and end() bracket each call with one shared
 * promise, so a request made while busy gets the running call's future. fail() records the
 * message, moves to Failed and ends the call.
 */
#include "engine/EngineBootstrap.h"

#include "audio/WavData.h"
#include "engine/DownloadSize.h"
#include "engine/EngineConfiguration.h"
#include "engine/EnginePackage.h"
#include "engine/EngineSetupScript.h"
#include "engine/LlmServer.h"
#include "engine/MlxServer.h"
#include "engine/ModelDownload.h"
#include "engine/ModelTable.h"
#include "engine/SetupChildren.h"
#include "engine/Transcriber.h"
#include "support/PrivateFiles.h"
#include "support/WorkerPool.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QProcess>
#include <QPromise>
#include <QTimer>

#include <sys/stat.h>

namespace {

// A folder removed on a worker: an environment or a model is thousands of
// files, or a few very large ones.
QFuture<void> removedAway(const QString& folder) {
    // The path is captured by value because the worker runs after the caller has returned.
    return WorkerPool::run([folder] { QDir(folder).removeRecursively(); });
}

Q_LOGGING_CATEGORY(lcBootstrap, "quorvane.engine.bootstrap")

constexpr int kSilenceSamples = 8000;
// The time limit, in seconds, given to the silent test transcription in checkModel.
constexpr double kModelCheckSeconds = 120;
// The only status prove() takes as a model that loads; any other non-negative status counts as a
// load failure.
constexpr int kStatusOk = 200;

QString support() { return QLatin1String(EngineConfiguration::kSupport); }

// Where the set-up log is, as a user would type it: the home folder as "~".
QString setupLogShown() {
    // With home "/home/u" and log "/home/u/logs/setup.log", mid(home.size()) keeps
    // "/logs/setup.log", which gives "~/logs/setup.log". The added slash stops a sibling folder
    // such as "/home/uu" from matching.
    const QString log = EnginePackage::logFile();
    const QString home = QDir::homePath();
    return log.startsWith(home + QLatin1Char('/')) ? QLatin1Char('~') + log.mid(home.size()) : log;
}

// The identity of an environment for the import-check cache: the interpreter
// link itself (a venv's bin/python may point at a system file that never
// changes) and pyvenv.cfg, which every new environment writes.
QString engineKey(const QString& venv) {
    // Each path adds "inode:seconds.nanoseconds:size;", for example "12:34.5:42;". A replaced or
    // rewritten file changes the key, and that makes the cached import check stale.
    QString key;
    for (const QString& path : {venv + QStringLiteral("/bin/python"), venv + QStringLiteral("/pyvenv.cfg")}) {
        struct stat info {};
        // lstat describes the link itself rather than its target. A missing file gives an empty
        // key, which checkEngine treats as no engine at all.
        if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
            return {};
        key += QStringLiteral("%1:%2.%3:%4;")
                   .arg(info.st_ino)
                   .arg(info.st_mtim.tv_sec)
                   .arg(info.st_mtim.tv_nsec)
                   .arg(info.st_size);
    }
    return key;
}

// Whether the interpreter `python` imports the speech server, asked on the
// thread pool; none when it was still busy at `deadline` (it is ended).
QFuture<std::optional<bool>> importsServer(const QString& python, std::chrono::milliseconds deadline) {
    // Runs on the pool, so the blocking wait for the interpreter never holds the GUI thread.
    return WorkerPool::run([python, deadline]() -> std::optional<bool> {
        QProcess check;
        // Output is thrown away; only the exit status and the exit code decide the answer.
        check.setStandardOutputFile(QProcess::nullDevice());
        check.setStandardErrorFile(QProcess::nullDevice());
        // A process that fails to start counts as a plain "no", unless SetupChildren reports that
        // it is ending; then the result is no answer.
        if (!SetupChildren::start(check, python, {QStringLiteral("-c"), QStringLiteral("import mlx_audio.server")},
                                  deadline))
            return SetupChildren::ending() ? std::nullopt : std::optional(false);
        // An interpreter still running at the deadline gives no answer, not a "no".
        if (!SetupChildren::waitFor(check, deadline))
            return std::nullopt;
        // Only a normal exit with code 0 counts as importing. A crash or an import error both give
        // false.
        return check.exitStatus() == QProcess::NormalExit && check.exitCode() == 0;
    });
}

} // namespace

// Each hook is bound to the real implementation. engineRoot and bases are lambdas, so they are
// read again at every use, while the file list is copied once here.
EngineBootstrap::Setup EngineBootstrap::Setup::defaults() {
    Setup setup;
    setup.engineRoot = [] { return MlxServer::engineRoot(); };
    setup.bases = [] { return ModelTable::bases(); };
    setup.files = ModelTable::files();
    setup.locateUv = [] { return EngineSetupScript::locateUv(); };
    setup.stageScript = [] { return EngineSetupScript::stagedSetupScript(); };
    setup.runProcess = [](const QString& program, const QStringList& arguments, std::function<void(QString)> onDetail) {
        return EngineSetupScript::runProcess(program, arguments, std::move(onDetail));
    };
    setup.findNode = [] { return StartRepair::systemNode(); };
    return setup;
}

// Installs the engine package into the environment folder, its progress
// shown as the stage's; the engine check is forgotten either way.
QFuture<bool> EngineBootstrap::installPackage() {
    // Parented to this object so it survives until the install's continuation schedules its
    // deletion.
    auto* package = new EnginePackage(venv(), m_setup.bases(), this);
    EnginePackage::Deadlines deadlines;
    // Only the import deadline is set here; any other deadline keeps its default value.
    deadlines.import = m_setup.importDeadline;
    package->setDeadlines(deadlines);
    connect(package, &EnginePackage::progress, this, [this](double fraction, const QString& detail) {
        setProgress(fraction);
        setDetail(detail);
    });
    // The continuation runs in this object's context. forgetEngine drops the cached import check
    // whether or not the install worked, so the next checkEngine asks the interpreter again.
    return package->install().then(this, [this, package](bool installed) {
        package->deleteLater();
        forgetEngine();
        return installed;
    });
}

// The services capture both servers by reference, so the caller must keep both servers alive for
// as long as the services are used.
EngineServices EngineBootstrap::standardServices(MlxServer& speechServer, LlmServer& cleanupServer) {
    EngineServices services;
    services.ensureReady = [&speechServer] { return speechServer.ensureReady(); };
    services.warmUp = [&speechServer] { return speechServer.warmUp(); };
    services.stopServer = [&speechServer] { return speechServer.end(); };
    services.cleanupServerUp = [&cleanupServer] { return cleanupServer.isUp(); };
    services.startCleanupServer = [&cleanupServer] { return cleanupServer.ensureStarted(); };
    services.cleanupModelPackaged = [] { return LlmServer::modelPackaged(); };
    // Sends 8000 zero samples, encoded as WAV, through a real transcription and keeps only the
    // status. prove() reads a negative status as no answer and 200 as a model that loaded.
    services.checkModel = [] {
        const QList<float> silence(kSilenceSamples, 0.0F);
        return Transcriber::diagnose(WavData::encode(silence), kModelCheckSeconds)
            .then([](const Transcriber::Diagnosis& diagnosis) { return diagnosis.status; });
    };
    return services;
}

EngineBootstrap::EngineBootstrap(Setup setup, EngineServices services, QObject* parent)
    : QObject(parent), m_setup(std::move(setup)), m_services(std::move(services)) {}

// Ending here finishes any pending caller's future and discards a staged setup script.
EngineBootstrap::~EngineBootstrap() { end(); }

// cleanPath removes a trailing slash, so a root of "/x/engine/" still gives "/x/engine/mlx-venv".
QString EngineBootstrap::venv() const { return QDir::cleanPath(m_setup.engineRoot()) + QStringLiteral("/mlx-venv"); }

QString EngineBootstrap::modelFolder() const {
    return QDir::cleanPath(m_setup.engineRoot()) + QStringLiteral("/models/") + QLatin1String(ModelTable::kModelName);
}

// Answers whether the environment imports the speech server. The answer is cached against the
// environment's file identity, so repeated checks after a success cost no process.
QFuture<bool> EngineBootstrap::checkEngine() {
    const QString key = engineKey(venv());
    // The interpreter link or pyvenv.cfg is missing, so the cached answer is dropped and the
    // result is false at once.
    if (key.isEmpty()) {
        forgetEngine();
        return QtFuture::makeReadyFuture(false);
    }
    // A cache hit needs an unchanged key; both true and false answers are reused.
    if (m_workingEngine && m_workingEngine->key == key)
        return QtFuture::makeReadyFuture(m_workingEngine->answer);
    // The key is computed before the check runs. If the environment changes during the check, the
    // old key is stored, and the next call sees a mismatch and asks again.
    return importsServer(venv() + QStringLiteral("/bin/python"), m_setup.importDeadline)
        .then(this, [this, key](std::optional<bool> answer) {
            // An interpreter that outran the deadline is asked again next time.
            if (!answer) {
                qCWarning(lcBootstrap) << "the engine's interpreter did not finish its import check in time";
                return false;
            }
            m_workingEngine = Cached{key, *answer};
            return *answer;
        });
}

bool EngineBootstrap::modelsComplete() const { return ModelDownload::complete(modelFolder(), m_setup.files); }

// Every stage except Failed clears the failure text, so the text is meaningful only while the
// stage is Failed. The signal is emitted even when the stage is unchanged.
void EngineBootstrap::setStage(Stage stage) {
    if (stage != Stage::Failed)
        m_failure.clear();
    m_stage = stage;
    emit stageChanged(stage);
}

void EngineBootstrap::setProgress(double progress) {
    m_progress = progress;
    emit progressChanged(progress);
}

// Unlike the stage and the progress, a repeated detail is not emitted again.
void EngineBootstrap::setDetail(const QString& detail) {
    if (m_detail == detail)
        return;
    m_detail = detail;
    emit detailChanged(detail);
}

// The failure text is set before setStage, so listeners reacting to Failed already see the
// message. end() then finishes the call, and the staged script has already been discarded.
void EngineBootstrap::fail(const QString& message) {
    if (m_script) {
        EngineSetupScript::discard(*m_script);
        m_script.reset();
    }
    m_failure = message;
    setStage(Stage::Failed);
    end();
}

// Ignored while a call runs, so a stage in progress is never overwritten by Idle.
void EngineBootstrap::resetToIdle() {
    if (!isBusy())
        setStage(Stage::Idle);
}

void EngineBootstrap::reportUnusable(const QString& reason) {
    reportFailure(QStringLiteral("Dictation cannot work yet: %1. Quorvane repairs the speech engine at its next start; "
                                 "choose Start Over to repair it now.")
                      .arg(reason));
}

// Also ignored while busy, so an outside report cannot break into a running provisioning sequence.
void EngineBootstrap::reportFailure(const QString& message) {
    if (isBusy())
        return;
    m_failure = message;
    setStage(Stage::Failed);
}

// While busy, returns a default Outcome at once. Otherwise it marks the object busy through
// begin(), so run() and repair() share this call's future, and it routes the environment check and
// the install through this object's own cache and installer.
QFuture<StartRepair::Outcome> EngineBootstrap::repairAtStart() {
    if (isBusy())
        return QtFuture::makeReadyFuture(StartRepair::Outcome{});
    (void)begin();
    StartRepair::Services services;
    services.engineRoot = m_setup.engineRoot();
    services.files = m_setup.files;
    services.bases = m_setup.bases();
    services.environmentWorks = [this] { return checkEngine(); };
    services.installEnvironment = [this] { return installPackage(); };
    services.findNode = m_setup.findNode;
    auto* repair = new StartRepair(std::move(services), this);
    // end() runs only after the repair's outcome arrives; that ends the busy period started above.
    return repair->run().then(this, [this, repair](const StartRepair::Outcome& outcome) {
        repair->deleteLater();
        end();
        return outcome;
    });
}

bool EngineBootstrap::hasSetAside() const { return StartRepair::hasSetAside(m_setup.engineRoot(), m_setup.files); }

// Replaces m_call with a new, started promise. Every caller checks isBusy first, so a pending
// call's promise is never dropped unfinished.
QFuture<void> EngineBootstrap::begin() {
    m_call = std::make_shared<QPromise<void>>();
    m_call->start();
    emit busyChanged(true);
    return m_call->future();
}

// The exchange clears m_call before finishing the promise. Calling end() again, as the destructor
// does after fail(), therefore emits nothing.
void EngineBootstrap::end() {
    if (m_script) {
        EngineSetupScript::discard(*m_script);
        m_script.reset();
    }
    if (const auto call = std::exchange(m_call, nullptr)) {
        call->finish();
        emit busyChanged(false);
    }
}

// A second request while busy gets the current call's future, so concurrent callers share one
// outcome.
QFuture<void> EngineBootstrap::run() {
    if (isBusy())
        return m_call->future();
    QFuture<void> future = begin();
    setStage(Stage::Checking);
    // The future returned is the promise's, not this chain's; the promise finishes only when end()
    // is reached.
    checkEngine().then(this, [this](bool exists) {
        if (exists) {
            scriptRoad();
            return;
        }
        setStage(Stage::Venv);
        setDetail(EnginePackage::downloadingText(m_setup.bases()));
        setProgress(0);
        // When the package install fails, the sequence still goes on to scriptRoad, which falls
        // back to building the environment with the setup script.
        installPackage().then(this, [this](bool installed) {
            if (!installed) {
                scriptRoad();
                return;
            }
            checkEngine().then(this, [this](bool works) {
                // Set early because scriptRoad's check will hit the cache just filled, and then go
                // straight to the models.
                if (works)
                    setStage(Stage::Models);
                scriptRoad();
            });
        });
    });
    return future;
}

// Checks again (usually a cache hit). A working environment leads to the models and then warm-up;
// a broken one leads to a full build by script.
void EngineBootstrap::scriptRoad() {
    checkEngine().then(this, [this](bool exists) {
        if (exists)
            fetchModels(false, [this] { warm(); });
        else
            buildEnvironment();
    });
}

// Needs the uv tool and a staged setup script. It creates the environment's parent folder and runs
// the script straight into the environment folder.
void EngineBootstrap::buildEnvironment() {
    if (!m_setup.locateUv()) {
        fail(QStringLiteral("Could not find the setup tool that builds the speech engine. Please reinstall Quorvane "
                            "from %1, or contact %2.")
                 .arg(QLatin1String(EngineConfiguration::kSite), support()));
        return;
    }
    setStage(Stage::Venv);
    setDetail(QStringLiteral("Setting up the speech engine (a few minutes, one time)"));
    PrivateFiles::makeFolder(QFileInfo(venv()).absolutePath());
    std::optional<QFuture<bool>> built = runSetupScript(venv());
    if (!built)
        return;
    // The script path is copied because fail() or end() may reset m_script before the continuation
    // runs.
    const QString script = *m_script;
    built->then(this, [this, script](bool ok) {
        // The script has rewritten the environment, so the cached import check no longer applies.
        forgetEngine();
        const auto failed = [this] {
            fail(QStringLiteral("Engine setup did not finish. It needs a steady connection for a few minutes the "
                                "first time. Details were saved to %2. Send that to %1 if it keeps failing.")
                     .arg(support(), setupLogShown()));
        };
        if (!ok) {
            failed();
            return;
        }
        // The staged script is discarded only after the new environment proves that it imports the
        // server. On failure, fail() discards it.
        checkEngine().then(this, [this, failed, script](bool exists) {
            if (!exists) {
                failed();
                return;
            }
            EngineSetupScript::discard(script);
            m_script.reset();
            fetchModels(false, [this] { warm(); });
        });
    });
}

// Stages the script into m_script and starts it with the target folder as its argument. A missing
// script calls fail(), which ends the call, and returns nullopt so the caller stops.
std::optional<QFuture<bool>> EngineBootstrap::runSetupScript(const QString& into) {
    m_script = m_setup.stageScript();
    if (!m_script) {
        fail(QStringLiteral("Setup script missing from the app bundle."));
        return std::nullopt;
    }
    // The detail callback may fire on another thread. It is queued to this object's thread, and
    // the check on self skips it if the bootstrap has gone.
    const QPointer<EngineBootstrap> self(this);
    return m_setup.runProcess(QLatin1String(EngineSetupScript::kShell), {*m_script, into},
                              [self](const QString& detail) {
                                  QMetaObject::invokeMethod(
                                      self,
                                      [self, detail] {
                                          if (self)
                                              self->setDetail(detail);
                                      },
                                      Qt::QueuedConnection);
                              });
}

// Skips straight to `next` when every file is present, unless `force` is set. The download's
// progress and detail are forwarded as the stage's own.
void EngineBootstrap::fetchModels(bool force, std::function<void()> next) {
    if (!force && modelsComplete()) {
        next();
        return;
    }
    setStage(Stage::Models);
    auto* download = new ModelDownload(modelFolder(), m_setup.files, m_setup.bases(), this);
    connect(download, &ModelDownload::progressChanged, this, &EngineBootstrap::setProgress);
    connect(download, &ModelDownload::detailChanged, this, &EngineBootstrap::setDetail);
    download->run(force).then(this, [this, download, next = std::move(next)](bool ok) {
        // deleteLater rather than delete, so failureMessage can still be read just below.
        download->deleteLater();
        if (!ok) {
            fail(download->failureMessage());
            return;
        }
        next();
    });
}

// Starts the speech server and warms it up, then checks the cleanup server. Ready is reached once
// the cleanup server is up or nothing needs to be prepared for it. Any continuation lost with this
// object leaves the call open until the destructor's end().
void EngineBootstrap::warm() {
    setStage(Stage::Warming);
    setDetail(QStringLiteral("Waking the voices (the reading voice downloads on first run)"));
    setProgress(0);
    m_services.ensureReady().then(this, [this](bool ready) {
        if (!ready) {
            fail(QStringLiteral("The speech engine did not start. Try again or contact %1.").arg(support()));
            return;
        }
        m_services.warmUp().then(this, [this] {
            m_services.cleanupServerUp().then(this, [this](bool up) {
                // Where no cleanup model is packaged there is nothing to prepare.
                const bool packaged = !m_services.cleanupModelPackaged || m_services.cleanupModelPackaged();
                if (up || !packaged) {
                    setDetail({});
                    setStage(Stage::Ready);
                    end();
                    return;
                }
                setStage(Stage::Warming);
                setDetail(QStringLiteral("Preparing the cleanup model (one time, about 2.3 GB)"));
                setProgress(0);
                // The continuation takes no result, so Ready follows however the cleanup server's
                // start turned out.
                m_services.startCleanupServer().then(this, [this] {
                    setDetail({});
                    setStage(Stage::Ready);
                    end();
                });
            });
        });
    });
}

// Shares the running call's future when busy. Otherwise it stops the held server first, because
// that server runs from the environment that reinstall() replaces.
QFuture<void> EngineBootstrap::repair() {
    if (isBusy())
        return m_call->future();
    QFuture<void> future = begin();
    setStage(Stage::Venv);
    setProgress(0);
    setDetail(QStringLiteral("Reinstalling the speech engine"));
    // The held server runs from the environment about to be replaced. That
    // environment stays until a new one that imports the server takes its place.
    m_services.stopServer().then(this, [this] { reinstall(); });
    return future;
}

// Any failure of the package install or of the import check falls back to rebuild(). Otherwise
// m_modelSuspect decides between a fresh model download and fetching only what is missing, and
// then prove() follows.
void EngineBootstrap::reinstall() {
    forgetEngine();
    installPackage().then(this, [this](bool installed) {
        if (!installed) {
            rebuild();
            return;
        }
        checkEngine().then(this, [this](bool exists) {
            if (!exists) {
                rebuild();
                return;
            }
            // The flag is read once, so the proof judges the model path actually taken.
            const bool replace = m_modelSuspect;
            const auto warmAndProve = [this, replace] {
                setStage(Stage::Warming);
                prove(replace);
            };
            if (replace)
                replaceModel(warmAndProve);
            else
                fetchModels(false, warmAndProve);
        });
    });
}

// The old model folder is deleted on a worker, then the download is forced because the files may
// all look complete. `mutable` lets `next` be moved on.
void EngineBootstrap::replaceModel(std::function<void()> next) {
    setStage(Stage::Models);
    setProgress(0);
    setDetail(QStringLiteral("Replacing the dictation model"));
    removedAway(modelFolder()).then(this, [this, next = std::move(next)]() mutable {
        fetchModels(true, std::move(next));
    });
}

// Restarts and warms the server, then runs the silent test transcription. For example, a first
// repair that gets 500 sets m_modelSuspect; the next repair then replaces the model and calls
// prove(true), so a second 500 is final.
void EngineBootstrap::prove(bool freshModel) {
    m_services.ensureReady().then(this, [this, freshModel](bool ready) {
        if (!ready) {
            fail(QStringLiteral("The speech engine did not restart. Try again or contact %1.").arg(support()));
            return;
        }
        m_services.warmUp().then(this, [this, freshModel] {
            m_services.checkModel().then(this, [this, freshModel](int status) {
                // No answer says nothing about the model.
                if (status < 0) {
                    fail(QStringLiteral("The speech engine did not answer the test transcription. Try again or "
                                        "contact %1.")
                             .arg(support()));
                    return;
                }
                // Success clears the suspicion, so later repairs keep the downloaded model.
                if (status == kStatusOk) {
                    m_modelSuspect = false;
                    setDetail({});
                    setStage(Stage::Ready);
                    end();
                    return;
                }
                if (freshModel) {
                    fail(QStringLiteral("The dictation model still would not load (HTTP %1). Please contact %2.")
                             .arg(status)
                             .arg(support()));
                    return;
                }
                // Every file has its size, so nothing looked wrong before; the
                // next repair replaces them all.
                m_modelSuspect = true;
                fail(QStringLiteral("The speech engine was reinstalled, but the dictation model still would not load "
                                    "(HTTP %1), so one of its files may be damaged. Repair again to download a fresh "
                                    "dictation model (%2).")
                         .arg(status)
                         .arg(DownloadSize::about(ModelTable::totalBytes(m_setup.files))));
            });
        });
    });
}

// Builds a new environment beside the old one, in "<venv>-new", so the working environment stays
// usable until the new one imports the server. Any leftover from an earlier attempt is removed
// first.
void EngineBootstrap::rebuild() {
    setStage(Stage::Venv);
    setProgress(0);
    setDetail(QStringLiteral("Rebuilding the speech engine (a few minutes)"));
    if (!m_setup.locateUv()) {
        fail(QStringLiteral("The setup tool 'uv' is missing. Please contact %1.").arg(support()));
        return;
    }
    const QString fresh = venv() + QStringLiteral("-new");
    QDir(fresh).removeRecursively();
    std::optional<QFuture<bool>> built = runSetupScript(fresh);
    if (!built)
        return;
    built->then(this, [this, fresh](bool ok) {
        const auto failed = [this, fresh] {
            QDir(fresh).removeRecursively();
            fail(QStringLiteral(
                "Could not rebuild the speech engine. Check your internet connection and try Repair again."));
        };
        // The script's success is not enough; the new folder must also contain an interpreter.
        if (!ok || !QFileInfo::exists(fresh + QStringLiteral("/bin/python"))) {
            failed();
            return;
        }
        importsServer(fresh + QStringLiteral("/bin/python"), m_setup.importDeadline)
            .then(this, [this, fresh, failed](std::optional<bool> works) {
                // No answer within the deadline is treated like a failed import.
                if (!works.value_or(false)) {
                    failed();
                    return;
                }
                // The former environment is removed as the new one takes its
                // place: thousands of files, so on a worker.
                WorkerPool::run([fresh, into = venv()] {
                    QString error;
                    // An empty string reports success; otherwise the worker returns swapIn's error
                    // text.
                    return EnginePackage::swapIn(fresh, into, &error) ? QString() : error;
                }).then(this, [this](const QString& error) {
                    if (!error.isEmpty()) {
                        fail(QStringLiteral("Could not install the rebuilt engine (%1).").arg(error));
                        return;
                    }
                    // The swap changed the interpreter, so the cached import check is dropped.
                    forgetEngine();
                    // The model is replaced when it is incomplete or suspected; the proof then
                    // runs with freshModel set, so a further failure is final.
                    if (modelsComplete() && !m_modelSuspect) {
                        restart(false);
                        return;
                    }
                    replaceModel([this] { restart(true); });
                });
            });
    });
}

// Stops the server, which still runs from the replaced environment, waits restartPause, and then
// proves the new one.
void EngineBootstrap::restart(bool freshModel) {
    setStage(Stage::Warming);
    setDetail(QStringLiteral("Restarting the speech engine"));
    setProgress(0);
    m_services.stopServer().then(this, [this, freshModel] {
        QTimer::singleShot(m_setup.restartPause, this, [this, freshModel] { prove(freshModel); });
    });
}
