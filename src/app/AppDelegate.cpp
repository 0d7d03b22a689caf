/*
 * Runs the launch as a queue of turns: each start-up step is added to m_turns in order, and task()
 * holds back work asked for during the launch in m_tasks until the last step moves it to the end
 * of the queue. The engine decision chains an optional repair, then an optional check, into
 * startEngineOrOnboarding, and every late answer is dropped once m_terminated is set. Opened
 * documents are read on the worker pool and imported on this object's thread, each batch chained
 * after the one before. prepareToQuit clears both queues and combines the shutdown futures into
 * one.
 */
#include "app/AppDelegate.h"

#include "app/NoteDocument.h"
#include "app/QuitDeadline.h"
#include "looks/DockIcon.h"
#include "support/Defaults.h"
#include "support/WorkerPool.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QWidget>

namespace {

// An empty step is passed over, which is how a subsystem without that step is skipped.
void run(const std::function<void()>& step) {
    if (step)
        step();
}

// An empty step gives an already finished future, so the whenAll in prepareToQuit still completes
// without it.
template <typename... Arguments>
QFuture<void> started(const std::function<QFuture<void>(Arguments...)>& step, Arguments... arguments) {
    return step ? step(arguments...) : QtFuture::makeReadyFuture();
}

// Running the wrapper only hands the step to the worker pool at low priority, so its turn on the
// GUI thread stays short; an empty step stays empty.
std::function<void()> detached(std::function<void()> step) {
    if (!step)
        return nullptr;
    return [step = std::move(step)] {
        WorkerPool::instance().start([step] {
            QThread::currentThread()->setPriority(QThread::LowPriority);
            step();
        });
    };
}

} // namespace

// The update check fires once, after the delay started by a launch step, and reads the setting
// only when it fires, so a change made after launch still counts.
AppDelegate::AppDelegate(LaunchSteps steps, Defaults& defaults, QProcessEnvironment environment, QObject* parent)
    : QObject(parent), m_steps(std::move(steps)), m_defaults(defaults), m_environment(std::move(environment)) {
    m_updateCheck.setSingleShot(true);
    connect(&m_updateCheck, &QTimer::timeout, this, [this] {
        if (m_defaults.boolean(QStringLiteral("autoCheckUpdates")) == false)
            return;
        run(m_steps.checkForUpdates);
    });
}

// The filter installed during the launch is removed here; the application object may already be
// gone when this runs.
AppDelegate::~AppDelegate() {
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
}

void AppDelegate::applicationDidFinishLaunching() {
    // Each step has a turn of the event loop to itself, so that the launch
    // never holds the GUI thread for long; the tasks the steps start follow
    // once every step has run.
    m_launching = true;
    // Each piece gets its own turn of the event loop, in the order of the calls below.
    const auto step = [this](std::function<void()> piece) { m_turns.add(std::move(piece)); };
    step(m_steps.connectDictation);
    step(m_steps.restoreLeftoverVolume);
    step(m_steps.warmDictionary);
    step(detached(m_steps.sendWordsOnceReady));
    // The gate is asked when this turn runs, not when the launch starts.
    step([this] {
        if (m_steps.translationAvailable && m_steps.translationAvailable())
            task(m_steps.refreshTranslationCatalog);
    });
    step(m_steps.followTranslationGate);
    step(m_steps.ignoreBrokenPipe);
    step(m_steps.applyAppearance);
    step(m_steps.dockStart);
    step(m_steps.dockRefreshPolicy);
    step(m_steps.migrateEngineFolder);
    step(detached(m_steps.removeRetiredModels));
    step(m_steps.migrateSettings);
    // Everything this turn asks for through task() waits until every launch step has run.
    step([this] {
        task(m_steps.considerReviewPrompt);
        if (m_steps.startPhoneLink)
            task([this] {
                if (m_steps.phoneLinkEnabled && m_steps.phoneLinkEnabled())
                    m_steps.startPhoneLink();
            });
        if (m_steps.checkForUpdates)
            m_updateCheck.start(m_updateCheckDelayMs);
        // Closing a window that can be the main window re-evaluates the taskbar presence.
        if (QCoreApplication::instance())
            QCoreApplication::instance()->installEventFilter(this);
        task(m_steps.registerHotkeys);
        if (m_steps.setHoverReading)
            task([this] { m_steps.setHoverReading(m_defaults.boolOr(QStringLiteral("hoverReadEnabled"), false)); });
    });
    // The repair and the engine check start an interpreter, which a broken
    // environment can hang: they run off the GUI thread and the launch does
    // not wait for them.
    step([this] {
        // Before onboarding is done, no interpreter is started: the decision takes engineExists as
        // false and shows onboarding, or else only traces.
        if (!m_defaults.boolOr(QStringLiteral("onboardingDone"), false))
            startEngineOrOnboarding(false);
        else if (m_steps.repairEngine)
            m_steps.repairEngine().then(this, [this](bool repaired) {
                // The repair can finish after a quit has begun; a quit suppresses the engine
                // check.
                if (!m_terminated && repaired)
                    checkEngineThenDecide();
            });
        else
            checkEngineThenDecide();
    });
    step(m_steps.watchLanguageModelMemory);
    step([this] { task(m_steps.startLanguageModelServer); });
    step(m_steps.startSelectionCleanup);
    step(m_steps.runSelfTests);
    step(m_steps.prepareFirstTake);
    // m_launching is cleared before the flush, so tasks asked for from now on go straight to
    // m_turns; std::exchange leaves m_tasks empty.
    step([this] {
        m_launching = false;
        for (std::function<void()>& piece : std::exchange(m_tasks, {}))
            m_turns.add(std::move(piece));
    });
}

// Empty pieces are dropped; during the launch a piece waits in m_tasks so that it runs after every
// step.
void AppDelegate::task(std::function<void()> piece) {
    if (!piece)
        return;
    if (m_launching)
        m_tasks.push_back(std::move(piece));
    else
        m_turns.add(std::move(piece));
}

void AppDelegate::checkEngineThenDecide() {
    if (!m_steps.checkEngine) {
        startEngineOrOnboarding(true);
        return;
    }
    m_steps.checkEngine().then(this, [this](bool exists) {
        if (!m_terminated)
            startEngineOrOnboarding(exists);
    });
}

void AppDelegate::startEngineOrOnboarding(bool engineExists) {
    // A missing modelsComplete step counts as complete models.
    if (engineExists && (!m_steps.modelsComplete || m_steps.modelsComplete())) {
        task(m_steps.startSpeechServer);
        if (launchShouldOpenWindow())
            task(m_steps.showMainWindow);
    } else if (m_steps.showOnboarding) {
        task(m_steps.showOnboarding);
    } else if (m_steps.trace) {
        m_steps.trace(QStringLiteral("launch: the speech engine is not installed; nothing started"));
    }
}

bool AppDelegate::applicationShouldHandleReopen() {
    run(m_steps.showMainWindow);
    return true;
}

void AppDelegate::openDocuments(const QStringList& paths) {
    QStringList documents;
    // The suffix comparison is case-sensitive: "a.tar.quorvane" is kept, "a.QUORVANE" is not.
    for (const QString& path : paths)
        if (QFileInfo(path).suffix() == QLatin1String("quorvane"))
            documents << path;
    if (documents.isEmpty())
        return;
    const auto read = [documents] {
        QList<NoteDocument::Read> reads;
        for (const QString& path : documents)
            reads << NoteDocument::read(path);
        return reads;
    };
    // reads[i] belongs to documents[i], because read appends exactly one result per path in the
    // same order.
    const auto import = [this, documents](const QList<NoteDocument::Read>& reads) {
        QStringList problems;
        for (qsizetype i = 0; i < reads.size(); ++i) {
            if (!reads[i].data)
                problems
                    << QStringLiteral("\u201c%1\u201d: %2").arg(QFileInfo(documents[i]).fileName(), reads[i].problem);
            else if (m_steps.importNotes)
                m_steps.importNotes(*reads[i].data);
        }
        if (problems.isEmpty() || !m_steps.tell)
            return;
        Alert alert;
        alert.style = Alert::Style::Warning;
        alert.title = problems.size() == 1 ? QStringLiteral("A document could not be opened")
                                           : QStringLiteral("Some documents could not be opened");
        alert.text = problems.join(QLatin1Char('\n'));
        alert.buttons = {QStringLiteral("OK")};
        m_steps.tell(alert, [](int) {});
    };
    // Chaining onto the previous batch's future keeps the import order across calls; the read runs
    // on the pool, the import back in this object's context.
    m_documentReads = m_documentReads.then(&WorkerPool::instance(), read).then(this, import);
}

// Only the first call does the work; later calls get a finished future.
QFuture<void> AppDelegate::prepareToQuit(std::chrono::milliseconds serversPatience,
                                         std::chrono::steady_clock::time_point soundGivenUp) {
    if (m_terminated)
        return QtFuture::makeReadyFuture();
    m_terminated = true;
    // Launch steps that have not run yet have nothing left to start.
    m_turns.clear();
    m_tasks.clear();
    m_updateCheck.stop();
    run(m_steps.endEngineSetup);
    QList<QFuture<void>> waits;
    waits.append(started(m_steps.putBackClipboard));
    run(m_steps.stopReading);
    // A dictation under way leaves the output ducked: stop it and bring the volume back.
    run(m_steps.stopRecording);
    if (m_steps.restoreVolume)
        m_steps.restoreVolume(soundGivenUp);
    waits.append(started(m_steps.endSpeechServer, serversPatience));
    waits.append(started(m_steps.stopLanguageModelServer, serversPatience));
    // The continuation drops the list of futures, so the caller gets a QFuture<void> that finishes
    // once the clipboard and both servers are done.
    return QtFuture::whenAll(waits.begin(), waits.end()).then([](const QList<QFuture<void>>&) {});
}

void AppDelegate::applicationWillTerminate() {
    const QuitDeadline quit;
    (void)prepareToQuit(quit.untilServersKilled(), quit.soundGivenUp());
}

// The environment overrides the setting: QV_SETUP_STATE blocks the window even when empty, while
// the two test variables block it only as "1"; with none of these, an absent setting gives true
// and a stored false gives false.
bool AppDelegate::shouldOpenWindowAtLaunch(const QProcessEnvironment& environment, std::optional<bool> setting) {
    const bool result = setting.value_or(true);
    if (environment.contains(QStringLiteral("QV_SETUP_STATE")))
        return false;
    if (environment.value(QStringLiteral("QV_GLASS_TEST")) == QLatin1String("1"))
        return false;
    if (environment.value(QStringLiteral("QV_DIAG_TEST")) == QLatin1String("1"))
        return false;
    return result;
}

bool AppDelegate::launchShouldOpenWindow() const {
    return shouldOpenWindowAtLaunch(m_environment, m_defaults.boolean(QStringLiteral("openWindowAtLaunch")));
}

// The refresh is posted with a zero delay so that it runs after the close has been handled; the
// event is never consumed here.
bool AppDelegate::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Close && m_steps.dockRefreshPolicy) {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && DockIcon::canBecomeMain(*widget))
            QTimer::singleShot(0, this, [this] { m_steps.dockRefreshPolicy(); });
    }
    return QObject::eventFilter(watched, event);
}
