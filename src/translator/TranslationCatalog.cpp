/*
 * Keeps two lists of translation languages. Sources are the candidates with an installed pair into
 * the typing target. Targets are the candidates that English or a source reaches. refresh runs
 * check on the worker pool against a snapshot of the pairs, and finish stores the result on the
 * object's thread and emits a signal for each list that changed. One check runs at a time. Every
 * refresh that must not be dropped while it runs shares one queued rerun, whose future finishes
 * when that rerun ends. Unforced refreshes for the same target are skipped within kThrottle of the
 * last one.
 */
#include "translator/TranslationCatalog.h"

#include "platform/Platform.h"
#include "support/SharedInstance.h"
#include "support/WorkerPool.h"
#include "translator/TranslationGate.h"
#include "translator/Translator.h"

#include <QGuiApplication>
#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>

// The promise starts when it is created. When a Pending is dropped unfinished, it finishes, so no
// caller waits for ever on its future.
struct TranslationCatalog::Pending {
    QPromise<void> promise;
    Pending() { promise.start(); }
    ~Pending() {
        if (!promise.future().isFinished())
            promise.finish();
    }
};

// The order of this list is the order of the sources and targets lists.
const QStringList& TranslationCatalog::candidates() {
    static const QStringList codes = {
        QStringLiteral("en"),      QStringLiteral("es"), QStringLiteral("fr"), QStringLiteral("de"),
        QStringLiteral("it"),      QStringLiteral("pt"), QStringLiteral("nl"), QStringLiteral("pl"),
        QStringLiteral("ru"),      QStringLiteral("uk"), QStringLiteral("tr"), QStringLiteral("ar"),
        QStringLiteral("hi"),      QStringLiteral("ja"), QStringLiteral("ko"), QStringLiteral("zh-Hans"),
        QStringLiteral("zh-Hant"), QStringLiteral("th"), QStringLiteral("vi"), QStringLiteral("id"),
    };
    return codes;
}

// Example: with target "en", es→en and en→fr installed, the sources are {es}. The pivots are {en,
// es}, so fr is a target through en, and en is a target through es.
TranslationCatalog::Lists TranslationCatalog::check(const OnDeviceTranslator::PairSnapshot& pairs,
                                                    const QString& target) {
    using Status = OnDeviceTranslator::PairStatus;
    Lists lists;
    for (const QString& code : candidates()) {
        // The target is never a source of itself.
        if (code != target && pairs.status(code, target) == Status::Installed)
            lists.sources.append(code);
    }
    // A language can be read into when English or one of the sources reaches it.
    const QStringList pivots = QStringList{QStringLiteral("en")} + lists.sources;
    for (const QString& code : candidates()) {
        for (const QString& pivot : pivots) {
            if (pivot != code && pairs.status(pivot, code) == Status::Installed) {
                lists.targets.append(code);
                break;
            }
        }
    }
    return lists;
}

TranslationCatalog::Services TranslationCatalog::Services::standard() {
    Services services;
    services.translator = [] { return Platform::current().onDeviceTranslator; };
    services.typeTarget = [] { return Translator::typeTarget(); };
    services.now = [] { return Clock::now(); };
    services.runCheck = [](std::function<Lists()> check) { return WorkerPool::run(std::move(check)); };
    return services;
}

// The languages on offer, read by the translator's free functions.
TranslationCatalog& TranslationCatalog::shared() { return SharedInstance<TranslationCatalog>::get(); }

TranslationCatalog::TranslationCatalog(Services services, QObject* parent)
    : QObject(parent), m_services(std::move(services)) {}

QFuture<void> TranslationCatalog::refresh(bool force) {
    OnDeviceTranslator* translator = m_services.translator ? m_services.translator() : nullptr;
    // With no translator, or one that is not available, non-empty lists are emptied at once,
    // unless a check is running. The caller gets a finished future either way.
    if (!translator || !translator->isAvailable()) {
        // The last pair has gone: nothing is ready any more.
        if (!m_refreshing && m_lists != Lists{})
            finish(m_services.typeTarget(), Lists{});
        return QtFuture::makeReadyFuture();
    }
    const QString target = m_services.typeTarget();
    if (m_refreshing) {
        // The running refresh may already have read the pairs or the target this
        // call is about: run once more after it rather than dropping the request.
        if (!force && target == m_runningTarget)
            return QtFuture::makeReadyFuture();
        // Every call made during the run shares this one queued Pending.
        if (!m_queued)
            m_queued = std::make_shared<Pending>();
        return m_queued->promise.future();
    }
    // The lists belong to the target they were checked for.
    if (!force && m_lastRefresh && m_lastTarget == target && m_services.now() - *m_lastRefresh < kThrottle)
        return QtFuture::makeReadyFuture();
    m_running = std::make_shared<Pending>();
    QFuture<void> done = m_running->promise.future();
    start(target);
    return done;
}

void TranslationCatalog::start(const QString& target) {
    OnDeviceTranslator* translator = m_services.translator ? m_services.translator() : nullptr;
    m_refreshing = true;
    m_runningTarget = target;
    // With no translator at this point, the run ends at once and keeps the current lists.
    if (!translator) {
        finish(target, m_lists);
        return;
    }
    m_services
        .runCheck([translator, target] {
            const std::unique_ptr<OnDeviceTranslator::PairSnapshot> pairs = translator->snapshot();
            // When no snapshot can be taken, the lists come back empty.
            return pairs ? check(*pairs, target) : Lists{};
        })
        .then(this, [this, target](const Lists& lists) { finish(target, lists); })
        .onCanceled(this, [this, target] { finish(target, m_lists); });
}

// Stores the result, marks the time and target of the refresh, resolves the running promise, and
// starts the queued rerun if there is one.
void TranslationCatalog::finish(const QString& target, const Lists& lists) {
    const bool sourcesDiffer = lists.sources != m_lists.sources;
    const bool targetsDiffer = lists.targets != m_lists.targets;
    // The sources are stored before their signal, so a handler of the signal reads the new
    // sources. Targets are assigned only after that signal, so the same handler still sees the old
    // targets.
    m_lists.sources = lists.sources;
    if (sourcesDiffer)
        emit sourcesChanged();
    m_lists.targets = lists.targets;
    if (targetsDiffer)
        emit targetsChanged();
    if (!m_hasChecked) {
        m_hasChecked = true;
        emit hasCheckedChanged();
    }
    m_lastRefresh = m_services.now();
    m_lastTarget = target;
    m_refreshing = false;
    // The finished run's promise resolves before the queued run starts, so the queued one becomes
    // m_running and waits for its own end.
    std::shared_ptr<Pending> finished = std::exchange(m_running, nullptr);
    if (finished)
        finished->promise.finish();
    if (std::shared_ptr<Pending> queued = std::exchange(m_queued, nullptr)) {
        m_running = queued;
        // The queued run reads the typing target again now, not when it was queued.
        start(m_services.typeTarget());
    }
}

// Only the first call does anything. After it, activating the application asks for an unforced
// (throttled) refresh, and each change of pairs at the gate forces one. The connections are made
// before the gate starts watching.
void TranslationCatalog::observe(TranslationGate& gate) {
    if (m_observing)
        return;
    m_observing = true;
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(application, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                (void)refresh(false);
        });
    }
    connect(&gate, &TranslationGate::pairsChanged, this, [this] { (void)refresh(true); });
    gate.watch();
}
