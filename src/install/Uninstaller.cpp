/*
 * Deletes the program's data, caches, settings and logs once the user agrees, then moves the
 * install folder to the trash and quits. confirmAndRemove sizes the locations on the worker pool
 * and passes the byte count to ask, which shows the alert; choosing removal starts
 * removeEverything. That method waits for stopEverything, then deletes on the pool while a
 * RemovalTally shared with the GUI thread feeds the progress window on each timer tick, and
 * finally calls finish. Folders and Services come in through the constructor, and standardFolders
 * and standardServices build the real ones.
 */
#include "install/Uninstaller.h"

#include "engine/LlmServer.h"
#include "engine/MlxServer.h"
#include "install/InstallFolder.h"
#include "install/RemovalProgress.h"
#include "platform/FileManager.h"
#include "platform/Platform.h"
#include "platform/Wording.h"
#include "state/AppActions.h"
#include "support/Defaults.h"
#include "support/Paths.h"
#include "support/WorkerPool.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>
#include <QStandardPaths>
#include <QTimer>

#include <atomic>
#include <memory>

namespace {

constexpr const char* kFormerName = "Brindlewick";
constexpr const char* kAppId = "app.quorvane.native";
constexpr std::chrono::milliseconds kProgressEvery{100};

// A missing path counts 0 bytes. Links, broken or not, also count 0, and a link to a folder is
// never walked.
qint64 sizeOf(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return 0;
    if (!info.isDir() || info.isSymLink())
        return info.isSymLink() ? 0 : info.size();
    qint64 total = 0;
    // Folders are listed so the iterator descends into them, but only plain files that are not
    // links add their size.
    QDirIterator it(path, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo item = it.fileInfo();
        if (item.isFile() && !item.isSymLink())
            total += item.size();
    }
    return total;
}

qint64 sizeOfAll(const QStringList& locations) {
    qint64 total = 0;
    for (const QString& location : locations)
        total += sizeOf(location);
    return total;
}

// What the removal has done so far, read on the GUI thread while the pool deletes.
struct RemovalTally {
    // Bytes the locations held when the deletion started; -1 until counted.
    std::atomic<qint64> total{-1};
    // Grows as each file is removed. Both counters are written on a pool thread and read by the
    // GUI timer, hence atomic.
    std::atomic<qint64> freed{0};
};

// Removes one file or link, counting the bytes a file held.
void removeFile(const QFileInfo& file, RemovalTally& tally) {
    // The size is read first because the file is gone afterwards. A link counts 0, and the bytes
    // count only if the removal succeeded.
    const qint64 size = file.isSymLink() ? 0 : file.size();
    if (QFile::remove(file.filePath()))
        tally.freed += size;
}

void removeCounting(const QString& location, RemovalTally& tally) {
    const QFileInfo info(location);
    // A file or a link, even a link to a folder, is removed as itself, so deletion never reaches
    // through a link.
    if (!info.isDir() || info.isSymLink()) {
        removeFile(info, tally);
        return;
    }
    // Files go one by one so that freed grows steadily for the progress window. removeRecursively
    // then takes the emptied folders and whatever this walk left.
    QDirIterator it(location, QDir::Files | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        removeFile(it.fileInfo(), tally);
    }
    QDir(location).removeRecursively();
}

// Sizes in megabytes or gigabytes, as "about 1.2 GB" reads.
QString formatBytes(qint64 bytes) {
    constexpr double kGigabyte = 1e9;
    constexpr double kMegabyte = 1e6;
    const QLocale locale;
    // In an English locale, 1,234,000,000 bytes reads "1.23 GB" and 2,500,000 reads "2.5 MB". Any
    // non-zero size below 100,000 bytes is raised to "0.1 MB"; zero is caught first so it does not
    // reach that floor.
    if (bytes >= qint64(kGigabyte))
        return locale.toString(double(bytes) / kGigabyte, 'f', 2) + QStringLiteral(" GB");
    if (bytes == 0)
        return QStringLiteral("Zero KB");
    return locale.toString(std::max(0.1, double(bytes) / kMegabyte), 'f', 1) + QStringLiteral(" MB");
}

} // namespace

Uninstaller::Folders Uninstaller::standardFolders() {
    Folders folders;
    folders.home = Paths::home();
    folders.applicationSupport = Paths::applicationSupport();
    // XDG_CACHE_HOME counts only when it is absolute, as the XDG base directory rules require. A
    // value that is unset or relative falls back to .cache under the given home.
    const QString xdgCache = qEnvironmentVariable("XDG_CACHE_HOME");
    folders.cache =
        QDir::isAbsolutePath(xdgCache) ? QDir::cleanPath(xdgCache) : folders.home + QStringLiteral("/.cache");
    folders.config = Paths::config();
    folders.logs = Paths::logs();
    return folders;
}

Uninstaller::Services Uninstaller::standardServices() {
    return Services{
        messageBoxPresenter(),
        InstallFolder::running(),
        [] {
            // Nothing may write into the folders while or after they go: the
            // phone link takes no more notes, the engine's servers end, and
            // the settings live in memory only (the main window still saves
            // its frame as the program quits).
            if (const std::function<void()>& stopPhoneLink = AppActions::shared().stopPhoneLink)
                stopPhoneLink();
            // Both servers are asked to end at once. The future returned below completes when both
            // have ended, and the empty continuation turns the list result into a QFuture<void>.
            QList<QFuture<void>> servers{MlxServer::shared().end(), LlmServer::shared().endIfOwned()};
            Defaults::shared().clear();
            return QtFuture::whenAll(servers.begin(), servers.end()).then([](const QList<QFuture<void>>&) {});
        },
        requestQuit,
        [](std::chrono::milliseconds delay, std::function<void()> work) {
            // The work runs on the GUI thread once the delay has passed, and is dropped if qApp is
            // gone by then.
            QTimer::singleShot(delay, qApp, std::move(work));
        },
    };
}

Uninstaller::Uninstaller(Folders folders, Services services, QObject* parent)
    : QObject(parent), m_folders(std::move(folders)), m_services(std::move(services)) {
    // Only the interval is set here; the timer starts once deletion begins.
    m_progressTimer.setInterval(kProgressEvery);
}

Uninstaller::~Uninstaller() = default;

QStringList Uninstaller::locations() const {
    const QString support = m_folders.applicationSupport;
    // Lists every place the program or its former names may have written, whether or not it
    // exists. A missing location counts 0 bytes, and trying to remove it frees nothing.
    QStringList rows{support + QStringLiteral("/Quorvane"),
                     support + QStringLiteral("/Quorvane Native"),
                     support + QLatin1Char('/') + QLatin1String(kFormerName),
                     m_folders.cache + QStringLiteral("/Quorvane"),
                     m_folders.cache + QLatin1Char('/') + QLatin1String(kAppId),
                     m_folders.config + QStringLiteral("/Quorvane")};
    // Files and folders matching the name pattern in the logs folder are taken, hidden ones
    // included, in name order.
    const QStringList logs = QDir(m_folders.logs)
                                 .entryList({QStringLiteral("Quorvane*")},
                                            QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    for (const QString& log : logs)
        rows << m_folders.logs + QLatin1Char('/') + log;
    return rows;
}

qint64 Uninstaller::totalSize() const { return sizeOfAll(locations()); }

void Uninstaller::confirmAndRemove(std::function<void(bool)> answered) {
    // The engine and its models run to thousands of files: they are counted
    // on the thread pool, and the question comes once the count is in.
    WorkerPool::run([locations = locations()] {
        // The locations are captured by value on the GUI thread. Because this object is the
        // continuation's context, ask runs on its thread and is skipped if the Uninstaller is
        // destroyed first.
        return sizeOfAll(locations);
    }).then(this, [this, answered = std::move(answered)](qint64 bytes) mutable { ask(bytes, std::move(answered)); });
}

void Uninstaller::ask(qint64 bytes, std::function<void(bool)> answered) {
    Alert alert;
    alert.style = Alert::Style::Critical;
    alert.title = tr("Remove Quorvane and everything it downloaded?");
    alert.text = tr("This deletes your past dictations, your dictionary, your settings and your phone notes, along "
                    "with the speech engine and the models, and frees about %1.")
                     .arg(formatBytes(bytes))
                 + QStringLiteral("\n\n")
                 + Wording::of(tr("Quorvane itself moves to the Trash. This cannot be undone."));
    alert.buttons = {tr("Remove Everything"), tr("Cancel")};
    // Index 1 in buttons is Cancel.
    alert.returnButton = 1;
    m_services.present(alert, [this, answered = std::move(answered)](int button) {
        // Only button 0 removes anything. Removal has just started when answered receives true; it
        // has not finished.
        const bool remove = button == 0;
        if (remove)
            removeEverything();
        if (answered)
            answered(remove);
    });
}

QFuture<void> Uninstaller::removeEverything() {
    // A second call gets the same future instead of starting another deletion, progress window or
    // busy cursor.
    if (m_removal)
        return *m_removal;
    // The cursor is restored only in the final continuation.
    QGuiApplication::setOverrideCursor(QCursor(Qt::BusyCursor));
    m_progress = std::make_unique<RemovalProgress>();
    m_progress->show();
    // Without a stopEverything service, deletion begins at once.
    QFuture<void> stopped = m_services.stopEverything ? m_services.stopEverything() : QtFuture::makeReadyFuture();
    // Shared by the pool job, the timer slot and the last step, so it lives as long as any of
    // them.
    auto tally = std::make_shared<RemovalTally>();
    m_removal = stopped
                    .then(this,
                          [this, tally, locations = locations()] {
                              // The window shows 0 of 0 until the pool has counted the total.
                              m_progress->showDeleting(0, 0);
                              m_progressTimer.start();
                              // run returns a future, so this step yields a future of a future.
                              // unwrap flattens it, so the last step waits for the deletion
                              // itself.
                              return WorkerPool::run([tally, locations] {
                                  // The count is taken again right before deleting, and the
                                  // progress is measured against it. freed ends below total when
                                  // some files could not be removed.
                                  tally->total = sizeOfAll(locations);
                                  for (const QString& location : locations)
                                      removeCounting(location, *tally);
                              });
                          })
                    .unwrap()
                    .then(this, [this, tally] {
                        m_progressTimer.stop();
                        // The final display shows the full total whatever freed reached.
                        m_progress->showDeleting(tally->total, tally->total);
                        QGuiApplication::restoreOverrideCursor();
                        finish();
                    });
    // The progress window is the receiver, so this connection ends when the window is destroyed.
    connect(&m_progressTimer, &QTimer::timeout, m_progress.get(),
            [this, tally] { m_progress->showDeleting(tally->freed, tally->total); });
    return *m_removal;
}

void Uninstaller::finish() {
    auto quitOnce = [this] {
        // std::exchange makes the quit run once, whichever of the two scheduled calls comes first.
        if (std::exchange(m_quitting, true))
            return;
        if (m_services.quit)
            m_services.quit();
    };
    // The fallback first: a trash that hangs or refuses still ends the program.
    m_services.schedule(kQuitFallback, quitOnce);
    FileManager* files = Platform::current().fileManager;
    // The folder is trashed only if it still checks as an install folder. The result is ignored
    // because the quit is already scheduled either way.
    if (m_services.installFolder && InstallFolder::isInstallFolder(*m_services.installFolder) && files)
        (void)files->trash(*m_services.installFolder);
    // A zero delay makes the quit run from the event loop after trash has returned.
    m_services.schedule(std::chrono::milliseconds(0), quitOnce);
}
