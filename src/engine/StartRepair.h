#pragma once

#include "engine/ModelFile.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

// Puts right, as the program starts, what the engine set aside or what was
// damaged since the last run, from the engine package the program carries
// (the download bases, whose first built-in one is the distribution folder
// installed with the program):
//   - a model file the engine set aside ("<name>.damaged") is fetched again
//     with the model's config.json, whose digests judged it (a config whose
//     digest is wrong for a good file would otherwise set that file aside at
//     every start); a model file missing, of another size or with a folder in
//     its place is fetched again; what was set aside goes once its file is back;
//   - an environment whose runtime the engine set aside (its FILES list renamed
//     "FILES.broken") or that no longer imports the speech server is installed
//     again from the engine archive.
// An engine of which nothing is installed is left alone: setting one up is
// onboarding's. Node, which the package does not carry, is only named. GUI
// thread; one run per object.
class StartRepair : public QObject {
    Q_OBJECT
public:
    // The runtime's list of files as the engine sets it aside, below the environment.
    static constexpr auto kRuntimeSetAside = "runtime/FILES.broken";
    // The model file that holds the digests the engine checks the others by.
    static constexpr auto kConfigName = "config.json";
    // The Debian package that brings Node.
    static constexpr auto kNodePackage = "nodejs";

    struct Services {
        // The engine folder: its "mlx-venv" and "models/<model name>".
        QString engineRoot;
        ModelFiles files;
        QList<QUrl> bases;
        // Whether the environment's interpreter imports the speech server.
        std::function<QFuture<bool>()> environmentWorks;
        // Installs the environment from the engine archive; true once it works.
        std::function<QFuture<bool>()> installEnvironment;
        // Where Node is, or none when it is not installed.
        std::function<std::optional<QString>()> findNode;
    };

    // What a model file needs, found by its name alone.
    struct ModelDamage {
        enum class Kind { SetAside, Missing, WrongSize, NotAFile };
        QString name;
        Kind kind = Kind::Missing;
        friend bool operator==(const ModelDamage&, const ModelDamage&) = default;
    };

    struct Outcome {
        // What was put right, each in a few words that name its file.
        QStringList repaired;
        // Why a repair failed, naming the file; the engine then stays as it was.
        std::optional<QString> failure;
        // Node is not installed: dictation cannot work until the user installs it.
        bool nodeMissing = false;
    };

    explicit StartRepair(Services services, QObject* parent = nullptr);
    ~StartRepair() override;

    // Repairs what it finds; the outcome says what. Never fails otherwise.
    QFuture<Outcome> run();

    // The model files of `files` in `folder` that must be fetched again, in
    // table order.
    static QList<ModelDamage> modelDamage(const QString& folder, const ModelFiles& files);
    // Whether an engine installed below `engineRoot` has anything to repair
    // that a look at its files shows: a model file damaged or set aside, or
    // its runtime set aside.
    static bool hasSetAside(const QString& engineRoot, const ModelFiles& files);
    // Whether an engine was ever installed below `engineRoot`.
    static bool installed(const QString& engineRoot);
    // Node as the engine finds it: $QV_NODE, else "node" in /usr/bin,
    // /usr/local/bin or /bin; none when that is not an executable file.
    static std::optional<QString> systemNode();
    // What to tell the user of `outcome`: what was repaired, and Node when it
    // is missing; empty when there is nothing to tell or the repair failed.
    static QString notice(const Outcome& outcome);
    // The text the engine's set-up page shows for a failed repair.
    static QString failureText(const QString& failure);

private:
    void repairEnvironment();
    void repairModel();
    void finish();

    Services m_services;
    Outcome m_outcome;
    std::shared_ptr<class QPromise<Outcome>> m_promise;
};
