// The start-up and shutdown steps of the running program, each wired to the
// subsystem that owns it.
#include "app/AppDelegate.h"

#include "app/EngineRepairAtLaunch.h"
#include "app/Migration.h"
#include "app/ProgramRoot.h"
#include "audio/Recorder.h"
#include "dictation/BubblePanel.h"
#include "dictation/DictationController.h"
#include "dictation/SystemAudio.h"
#include "engine/EngineBootstrap.h"
#include "engine/EngineMigration.h"
#include "engine/LlmServer.h"
#include "engine/MlxServer.h"
#include "engine/RecogniserCheck.h"
#include "engine/RecognizerBias.h"
#include "engine/RetiredModels.h"
#include "engine/SetupChildren.h"
#include "hotkeys/ConfiguredHotkeys.h"
#include "insertion/PasteService.h"
#include "learning/CorrectionLearner.h"
#include "learning/SelectionCleanup.h"
#include "learning/WordSwapper.h"
#include "looks/Appearance.h"
#include "looks/DockIcon.h"
#include "onboarding/OnboardingWindow.h"
#include "phonelink/PhoneInbox.h"
#include "phonelink/PhoneLink.h"
#include "platform/Accessibility.h"
#include "platform/AudioInput.h"
#include "platform/Platform.h"
#include "reader/ReaderController.h"
#include "selftests/SelfTests.h"
#include "state/AppActions.h"
#include "stores/DictionaryStore.h"
#include "support/Defaults.h"
#include "support/WorkerPool.h"
#include "translation/TranslateBar.h"
#include "translator/TranslationCatalog.h"
#include "translator/TranslationGate.h"
#include "translator/Translator.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <QMetaEnum>
#include <QTimer>

#include <csignal>

// Only assigns the steps; nothing runs until the launch calls them. Most callables capture the
// root by reference, so the returned steps are usable only while that root lives.
LaunchSteps LaunchSteps::standard(ProgramRoot& root) {
    LaunchSteps steps;
    // Wires dictation to its peers by pointer. The bubble takes word swaps from the swapper, and
    // the swapper learns the last insertion from the controller and shows itself through the
    // bubble; the controller gets the gathered peers last.
    steps.connectDictation = [&root] {
        DictationPeers peers;
        peers.bubble = &root.bubble();
        peers.corrections = &root.corrections();
        peers.wordSwaps = &root.wordSwapper();
        peers.milestones = &root.milestoneBadge();
        root.bubble().setWordSwapTaker(&root.wordSwapper());
        root.wordSwapper().setLastInsertion(&root.dictation());
        root.wordSwapper().setBubble(&root.bubble());
        root.dictation().setPeers(peers);
    };
    // The 0 and 1 ms timers put the accessibility and sound preparations in separate event-loop
    // turns, in that order; with the bubble as context, a pending call is dropped if the bubble is
    // destroyed first.
    steps.prepareFirstTake = [&root] {
        // What the first take would otherwise wait for, each in a turn of its
        // own: the accessibility connection, the sound server's, and the bubble. The first read
        // of the font list (fontconfig's scan of every font) is the longest
        // part of the bubble's first layout: it is done on the thread pool.
        QTimer::singleShot(0, &root.bubble(), [] {
            // The platform may lack an accessibility connection or an audio input; each
            // preparation is skipped when its pointer is null.
            if (Accessibility* accessibility = Platform::current().accessibility)
                accessibility->prepare();
        });
        QTimer::singleShot(1, &root.bubble(), [] {
            if (AudioInput* input = Platform::current().audioInput)
                input->prepare();
        });
        // The font list is read on the worker pool only to fill it; the continuation, with the
        // bubble as context, runs the bubble's prepare() on the bubble's thread once that read is
        // done.
        WorkerPool::run([] { (void)QFontDatabase::families(); }).then(&root.bubble(), [&root] {
            root.bubble().prepare();
        });
    };
    steps.startSelectionCleanup = [&root] {
        // The check reads the readerIsReading entry on every call, not once, and answers false
        // while that entry is empty; ProgramRoot::wireActions sets it.
        root.selectionCleanup().setReadingCheck([&root] {
            const std::function<bool()>& reading = root.actions().readerIsReading;
            return reading && reading();
        });
        root.selectionCleanup().start();
    };
    steps.restoreLeftoverVolume = [&root] { root.audio().restoreLeftover(); };
    steps.warmDictionary = [&root] {
        // The word boost is handed the recogniser bias before the dictionary warms up;
        // ProgramRoot's destructor installs nullptr again.
        DictionaryStore::installWordBoost(&root.wordBias());
        root.dictionary().warmUp();
    };
    steps.sendWordsOnceReady = [&root] { (void)root.wordBias().sendOnceReady(); };
    // With SIGPIPE ignored, a write to a closed pipe or socket fails with EPIPE instead of ending
    // the process.
    steps.ignoreBrokenPipe = [] { std::signal(SIGPIPE, SIG_IGN); };
    steps.applyAppearance = [] { applyStoredAppearance(); };
    steps.dockStart = [] { DockIcon::start(); };
    steps.dockRefreshPolicy = [] { DockIcon::refreshPolicy(); };
    steps.migrateEngineFolder = [] { EngineMigration::run(); };
    steps.removeRetiredModels = [] { RetiredModels::run(RetiredModels::modelsFolder(), Defaults::shared()); };
    steps.migrateSettings = [] { Migration::runIfNeeded(); };
    steps.phoneLinkEnabled = [] { return PhoneLink::isEnabled(Defaults::shared()); };
    steps.startPhoneLink = [&root] { root.phoneLink().start(); };
    steps.importNotes = [&root](const QByteArray& data) {
        root.phoneInbox().importNotes(data, PhoneInbox::Source::Document);
    };
    steps.tell = messageBoxPresenter();
    steps.considerReviewPrompt = [&root] { root.reviewPrompt().considerAsking(); };
    steps.checkForUpdates = [&root] { (void)root.updateCheck().check(false); };
    // Kept in a local as well as in the steps, so that followTranslationGate can capture its own
    // copy.
    const auto registerHotkeys = [&root] {
        registerConfiguredHotkeys(root.defaults(), root.hotkeys(), root.modifierTaps(), root.actions());
    };
    steps.registerHotkeys = registerHotkeys;
    steps.setHoverReading = [&root](bool on) {
        if (on)
            root.hoverReader().start();
        else
            root.hoverReader().stop();
    };
    steps.showMainWindow = [&root] { root.mainWindow().show(std::nullopt); };
    // The future is true when the launch goes on to its first-run decision, and false when a
    // failed repair left the engine's set-up page open.
    steps.repairEngine = [&root] { return EngineRepairAtLaunch::beforeStart(root); };
    steps.checkEngine = [&root] { return root.engine().checkEngine(); };
    steps.modelsComplete = [&root] { return root.engine().modelsComplete(); };
    steps.showOnboarding = [&root] { root.onboarding().show(); };
    steps.startSpeechServer = [&root] {
        // Does nothing when the server never became ready; otherwise it warms the server up and
        // runs the test transcription with the engine as context, and unwrap() flattens the nested
        // future.
        MlxServer::shared().ensureReady().then(&MlxServer::shared(), [&root](bool ready) {
            if (!ready)
                return;
            // A recogniser whose model or runtime would not load answers every
            // take with the reason: what the engine set aside as it loaded is
            // repaired at once, and what no repair mends is shown on the
            // engine's set-up page, rather than a first dictation that hears
            // nothing.
            MlxServer::shared()
                .warmUp()
                .then(&root.engine(), [] { return RecogniserCheck::run(); })
                .unwrap()
                .then(&root.engine(), [&root](const std::optional<QString>& reason) {
                    if (!reason)
                        return;
                    // A reason is written to the engine's log and handed to afterFailedCheck,
                    // which does nothing while StartRepair::systemNode() is false.
                    MlxServer::note(QStringLiteral("the recogniser cannot transcribe: ") + *reason);
                    EngineRepairAtLaunch::afterFailedCheck(root, *reason);
                });
        });
    };
    steps.translationAvailable = [] { return Translator::isAvailable(); };
    steps.refreshTranslationCatalog = [&root] {
        // Each peers struct is read, changed in a few entries and written back, so entries set in
        // ProgramRoot::joinReading are kept.
        TranslateBar::Peers bar = root.translateBar().peers();
        bar.openTranslationPage = [] { openTranslationPage(); };
        root.translateBar().setPeers(bar);
        // A stop of the reader ends a translated reading and its bar too.
        ReaderController::Peers reader = root.reader().peers();
        // These capture the translate bar and keys by reference, valid while the root that owns
        // them lives.
        reader.hideTranslateBar = [&translateBar = root.translateBar()] { translateBar.hide(); };
        reader.abandonTranslatedReading = [&keys = root.translateKeys()] { keys.abandon(); };
        root.reader().setPeers(reader);
        // The catalog observes the translation gate before it is refreshed; the refresh's result
        // is not waited for.
        TranslationCatalog::shared().observe(root.translationGate());
        (void)TranslationCatalog::shared().refresh(false);
    };
    // Captures a copy of refreshTranslationCatalog as it is assigned above; moving this assignment
    // before that one would capture an empty function.
    steps.followTranslationGate = [&root, registerHotkeys, connectTranslation = steps.refreshTranslationCatalog] {
        TranslationGate& gate = root.translationGate();
        // Hotkeys are registered again on every change, open or closed, while the translation
        // wiring runs on each opening only.
        QObject::connect(&gate, &TranslationGate::openChanged, &gate, [registerHotkeys, connectTranslation](bool open) {
            // The translate double-taps are bound only while translation works.
            registerHotkeys();
            if (open)
                connectTranslation();
        });
        // Connected before watch(), so any change that watch() reports reaches the handler.
        gate.watch();
    };
    steps.trace = [](const QString& line) { Recorder::trace(line); };
    steps.watchLanguageModelMemory = [] { LlmServer::shared().watchMemory(); };
    steps.startLanguageModelServer = [] { (void)LlmServer::shared().ensureStarted(); };
    steps.runSelfTests = [&root] {
        // The self tests read the process environment and get references to the root's parts, plus
        // a callback that opens the microphone test.
        SelfTests::start(QProcessEnvironment::systemEnvironment(),
                         {root.pages(), root.dictation(), root.bubble(), root.engine(), root.dictionary(),
                          root.wordBias(), root.cleanup(), [&root] { root.showMicrophoneTest(); }});
    };

    steps.endEngineSetup = [] { SetupChildren::endAll(); };
    steps.putBackClipboard = [] { return PasteService::putBackBeforeQuit(); };
    steps.stopReading = [&root] { root.reader().stop(); };
    steps.stopRecording = [&root] { root.dictation().keepTakeForQuit(); };
    // The give-up time is set before restore(), so the restore runs under that bound.
    steps.restoreVolume = [&root](std::chrono::steady_clock::time_point giveUpAt) {
        root.audio().giveUpAt(giveUpAt);
        root.audio().restore();
    };
    // Both servers get the patience the quit passes; the language model server goes through
    // endIfOwned rather than end.
    steps.endSpeechServer = [](std::chrono::milliseconds patience) { return MlxServer::shared().end(patience); };
    steps.stopLanguageModelServer = [](std::chrono::milliseconds patience) {
        return LlmServer::shared().endIfOwned(patience);
    };
    return steps;
}
