/*
 * Repairs an installed engine at start-up through a chain of futures, each continued on this
 * object's thread. run() records whether Node was found. repairEnvironment() reinstalls the
 * environment when it fails or its runtime was set aside. repairModel() fetches again any damaged,
 * set-aside or missing model files. finish() hands the collected Outcome to the promise. Each step
 * either calls the next one or records a failure and finishes. The static helpers look only at the
 * file system and the environment variables.
 */
#include "engine/StartRepair.h"

#include "engine/EngineConfiguration.h"
#include "engine/EnginePackage.h"
#include "engine/ModelDownload.h"
#include "engine/ModelTable.h"

#include <QDir>
#include <QFileInfo>
#include <QPromise>
#include <QStandardPaths>

namespace {

constexpr auto kEnvironmentName = "mlx-venv";
constexpr auto kNodeVariable = "QV_NODE";

// Joins the cleaned root with the environment name; for example, root "/e/" gives "/e/mlx-venv".
QString environmentOf(const QString& engineRoot) {
    return QDir::cleanPath(engineRoot) + QLatin1Char('/') + QLatin1String(kEnvironmentName);
}

QString modelFolderOf(const QString& engineRoot) {
    return QDir::cleanPath(engineRoot) + QStringLiteral("/models/") + QLatin1String(ModelTable::kModelName);
}

// Whether anything, a dangling link included, is at `path`.
bool present(const QString& path) {
    const QFileInfo info(path);
    // exists() follows links, so a link that points at nothing is counted only through
    // isSymLink().
    return info.exists() || info.isSymLink();
}

bool runtimeSetAside(const QString& engineRoot) {
    return present(environmentOf(engineRoot) + QLatin1Char('/') + QLatin1String(StartRepair::kRuntimeSetAside));
}

QString described(const StartRepair::ModelDamage& damage) {
    switch (damage.kind) {
    case StartRepair::ModelDamage::Kind::SetAside:
        return QStringLiteral("%1 was damaged").arg(damage.name);
    case StartRepair::ModelDamage::Kind::Missing:
        return QStringLiteral("%1 was missing").arg(damage.name);
    case StartRepair::ModelDamage::Kind::WrongSize:
        return QStringLiteral("%1 had the wrong size").arg(damage.name);
    case StartRepair::ModelDamage::Kind::NotAFile:
        return QStringLiteral("a folder stood in place of %1").arg(damage.name);
    }
    // Reached only for a kind outside the switch, in which case the bare file name stands as the
    // description.
    return damage.name;
}

// The Node program the engine would look for, as the user would name it.
QString nodeLookedFor() {
    // When QV_NODE is unset or empty, /usr/bin/node stands for the search that systemNode() makes
    // over several folders.
    const QString named = qEnvironmentVariable(kNodeVariable);
    return named.isEmpty() ? QStringLiteral("/usr/bin/node") : named;
}

} // namespace

// A default lookup is put in when none is given, so run() can always call findNode.
StartRepair::StartRepair(Services services, QObject* parent) : QObject(parent), m_services(std::move(services)) {
    if (!m_services.findNode)
        m_services.findNode = [] { return systemNode(); };
}

// Continuations are tied to this object and will not run once it is gone. The destructor therefore
// settles an unfinished run with whatever outcome has been gathered so far.
StartRepair::~StartRepair() { finish(); }

// Each file is checked in this order: a sibling with kDamagedEnding, then absence, then something
// other than a file, then a size that differs from the table's. A set-aside file therefore counts
// as SetAside even when the file itself is also missing, and each file yields at most one entry.
QList<StartRepair::ModelDamage> StartRepair::modelDamage(const QString& folder, const ModelFiles& files) {
    QList<ModelDamage> found;
    const QDir models(folder);
    for (const ModelFile& file : files) {
        const QString path = models.filePath(file.name);
        const QFileInfo info(path);
        if (present(path + QLatin1String(ModelDownload::kDamagedEnding)))
            found.append({file.name, ModelDamage::Kind::SetAside});
        else if (!present(path))
            found.append({file.name, ModelDamage::Kind::Missing});
        else if (!info.isFile())
            found.append({file.name, ModelDamage::Kind::NotAFile});
        else if (info.size() != file.size)
            found.append({file.name, ModelDamage::Kind::WrongSize});
    }
    return found;
}

bool StartRepair::hasSetAside(const QString& engineRoot, const ModelFiles& files) {
    // When nothing is installed there is nothing to repair, even though the damage check would
    // report every file as missing.
    return installed(engineRoot)
           && (runtimeSetAside(engineRoot) || !modelDamage(modelFolderOf(engineRoot), files).isEmpty());
}

bool StartRepair::installed(const QString& engineRoot) {
    // Either part on its own is enough, so an engine that keeps only one of the two still counts
    // as installed and gets repaired.
    return present(environmentOf(engineRoot)) || present(modelFolderOf(engineRoot));
}

std::optional<QString> StartRepair::systemNode() {
    const QString named = qEnvironmentVariable(kNodeVariable);
    // A named program is either used or rejected as it stands. The standard folders are searched
    // only when QV_NODE is unset or empty.
    if (!named.isEmpty()) {
        const QFileInfo program(named);
        return program.isFile() && program.isExecutable() ? std::optional(named) : std::nullopt;
    }
    const QString found = QStandardPaths::findExecutable(
        QStringLiteral("node"), {QStringLiteral("/usr/bin"), QStringLiteral("/usr/local/bin"), QStringLiteral("/bin")});
    return found.isEmpty() ? std::nullopt : std::optional(found);
}

QString StartRepair::notice(const Outcome& outcome) {
    // A failed repair produces no notice, even when Node is also missing.
    if (outcome.failure)
        return {};
    QStringList told;
    if (!outcome.repaired.isEmpty())
        told << QStringLiteral("Quorvane repaired its speech engine from the copy it carries: %1.")
                    .arg(outcome.repaired.join(QStringLiteral("; ")));
    // When both parts apply they appear in one notice, joined by a space.
    if (outcome.nodeMissing)
        told << QStringLiteral("Dictation needs Node.js, which is not installed (%1 was not found). Install it with "
                               "\u201csudo apt install %2\u201d, then quit and open Quorvane again.")
                    .arg(nodeLookedFor(), QLatin1String(kNodePackage));
    return told.join(QLatin1Char(' '));
}

QString StartRepair::failureText(const QString& failure) {
    return QStringLiteral("Quorvane could not repair its speech engine: %1. Choose Start Over to set it up again, or "
                          "contact %2.")
        .arg(failure, QLatin1String(EngineConfiguration::kSupport));
}

QFuture<StartRepair::Outcome> StartRepair::run() {
    // Each run gets a fresh promise. It is started here so that its future reports running until
    // finish() is called.
    m_promise = std::make_shared<QPromise<Outcome>>();
    m_promise->start();
    QFuture<Outcome> future = m_promise->future();
    // When nothing is installed, the run finishes at once with an empty Outcome, and Node is never
    // looked for.
    if (!installed(m_services.engineRoot)) {
        finish();
        return future;
    }
    // Node is looked up before any repair, so it is reported whatever the repairs find, unless one
    // of them fails.
    m_outcome.nodeMissing = !m_services.findNode();
    repairEnvironment();
    return future;
}

void StartRepair::repairEnvironment() {
    m_services.environmentWorks().then(this, [this](bool works) {
        const bool setAside = runtimeSetAside(m_services.engineRoot);
        // A set-aside runtime forces a reinstall even when the environment still imports the
        // server.
        if (works && !setAside) {
            repairModel();
            return;
        }
        m_services.installEnvironment().then(this, [this, setAside](bool installed) {
            const QString environment = environmentOf(m_services.engineRoot);
            if (!installed) {
                // A failed install stops the chain, so the model files are never looked at.
                m_outcome.failure =
                    QStringLiteral("the engine archive %1 could not be installed into %2 (%3 says why)")
                        .arg(QLatin1String(EnginePackage::kArchiveName), environment, EnginePackage::logFile());
                finish();
                return;
            }
            // The recorded repair names the set-aside file when there was one, and otherwise the
            // environment that no longer started.
            m_outcome.repaired << (setAside ? QStringLiteral("its runtime had been set aside (%1)")
                                                  .arg(QLatin1String(kEnvironmentName) + QLatin1Char('/')
                                                       + QLatin1String(kRuntimeSetAside))
                                            : QStringLiteral("its environment (%1) no longer started")
                                                  .arg(QLatin1String(kEnvironmentName)));
            repairModel();
        });
    });
}

void StartRepair::repairModel() {
    const QString folder = modelFolderOf(m_services.engineRoot);
    const QList<ModelDamage> damage = modelDamage(folder, m_services.files);
    if (damage.isEmpty()) {
        finish();
        return;
    }
    // Any set-aside file means config.json's digests judged it, so config.json is fetched again
    // too, even when it looks whole.
    const bool judged = std::any_of(damage.cbegin(), damage.cend(),
                                    [](const ModelDamage& each) { return each.kind == ModelDamage::Kind::SetAside; });
    ModelFiles fetched;
    for (const ModelFile& file : m_services.files) {
        const bool damaged = std::any_of(damage.cbegin(), damage.cend(),
                                         [&file](const ModelDamage& each) { return each.name == file.name; });
        // The fetched list keeps the table's order, and config.json appears in it once even when
        // it is damaged itself.
        if (damaged || (judged && file.name == QLatin1String(kConfigName)))
            fetched.append(file);
    }
    // The download is parented to this object and deleted in its own continuation.
    auto* download = new ModelDownload(folder, fetched, m_services.bases, this);
    download->run(true).then(this, [this, download, damage, folder](bool ok) {
        // deleteLater keeps the download usable for the error reads below until control returns to
        // the event loop.
        download->deleteLater();
        if (!ok) {
            m_outcome.failure =
                QStringLiteral("%1 could not be fetched again from the engine package (%2)")
                    .arg(QDir(folder).filePath(download->unfinishedFile().value_or(QString())), download->lastError());
            finish();
            return;
        }
        // Only on success is each damaged file listed as repaired, one phrase per file, using the
        // damage found before the download.
        for (const ModelDamage& each : damage)
            m_outcome.repaired << described(each);
        finish();
    });
}

void StartRepair::finish() {
    // Taking the promise makes any second call do nothing, so the destructor and a late step
    // cannot both report.
    if (const auto promise = std::exchange(m_promise, nullptr)) {
        promise->addResult(m_outcome);
        promise->finish();
    }
}
