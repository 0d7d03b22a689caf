/*
 * Builds the program's parts and wires them to one another. The constructor makes its members in
 * the initializer list, several of them given services from this file's helpers that capture
 * another member by reference. Its body then ties the reader, the translate bar and the translate
 * keys together in joinReading and fills the shared action table in wireActions. The insert target
 * and the microphone test window are made on first use instead. finishWrites lets a quit flush the
 * phone inbox and every store file against one deadline.
 */
#include "app/ProgramRoot.h"

#include "app/ProgramQuit.h"
#include "cleanup/ModeMenu.h"
#include "cleanup/ModeStore.h"
#include "dictation/BubblePanel.h"
#include "dictation/DictationController.h"
#include "dictation/PasteLast.h"
#include "engine/DiagnosticsWindow.h"
#include "engine/EngineBootstrap.h"
#include "engine/Transcriber.h"
#include "install/ProblemReport.h"
#include "looks/DockIcon.h"
#include "onboarding/OnboardingServices.h"
#include "onboarding/SystemAccessibility.h"
#include "phonelink/PhoneLink.h"
#include "platform/Platform.h"
#include "reader/ReaderController.h"
#include "reader/ReaderWindowController.h"
#include "stores/PersonalNames.h"
#include "stores/StatsStore.h"
#include "support/Paths.h"
#include "support/StoreFile.h"
#include "translation/TranslateKeys.h"
#include "translation/TranslationMenu.h"
#include "translator/TranslationGate.h"
#include "translator/Translator.h"

#include <QTimer>

namespace {

// The clean-up entry is queued with the controller as context, so the click is handled first, and
// a controller destroyed before that turn drops the call.
BubblePanel::Desktop bubbleDesktop(DictationController& dictation) {
    BubblePanel::Desktop desktop = BubblePanel::Desktop::standard();
    // A task of its own: the re-clean starts after the click has been handled.
    desktop.cleanUp = [&dictation] {
        QTimer::singleShot(0, &dictation, [&dictation] { (void)dictation.cleanupLastInsert(std::nullopt); });
    };
    return desktop;
}

// Starts from the standard services and points readings at the given store; only its address is
// kept, so the store must outlive the services. readerServices does the same for the reader
// controller.
ReaderWindowController::Services readAlongServices(const ReadAloudStore& readings) {
    ReaderWindowController::Services services = ReaderWindowController::Services::standard();
    services.readings = &readings;
    return services;
}

ReaderController::Services readerServices(const ReadAloudStore& readings) {
    ReaderController::Services services = ReaderController::Services::standard();
    services.readings = &readings;
    return services;
}

// Hover reading speaks through the program's reader with fixed arguments, and its stop calls
// stopEverything rather than stop.
HoverReader::Services hoverServices(ReaderController& reader) {
    HoverReader::Services services = HoverReader::Services::standard();
    services.speak = [&reader](const QString& text) { return reader.speak(text, std::nullopt, 1.0, 1.0f); };
    services.stopReading = [&reader] { reader.stopEverything(); };
    return services;
}

// The translate keys speak through the same reader call as hover reading.
TranslateKeys::Services keyServices(ReaderController& reader) {
    TranslateKeys::Services services = TranslateKeys::Services::standard();
    services.speak = [&reader](const QString& text) { return reader.speak(text, std::nullopt, 1.0, 1.0f); };
    return services;
}

} // namespace

// The bubble's clean-up button reaches the controller made after it; it is
// only pressed once both are made.
ProgramRoot::ProgramRoot()
    : m_history(Paths::userData(), m_defaults), m_dictionary(Paths::userData()), m_stats(Paths::userData()),
      m_wordBias(MlxServer::baseURL(), [] { return PersonalNames::merged(DictionaryStore::canonicals()); }),
      m_engine(EngineBootstrap::Setup::defaults(), EngineBootstrap::standardServices(m_speechServer, m_cleanupServer)),
      m_voiceTuning(
          std::make_unique<Recorder>(),
          [](const QByteArray& wav, std::chrono::milliseconds timeout) {
              // The timeout is passed as seconds in a double: 1500 ms becomes 1.5.
              return Transcriber::transcribe(wav, std::chrono::duration<double>(timeout).count());
          },
          QUrl()),
      m_translationGate([] { return Platform::current().onDeviceTranslator; }),
      m_bubble(m_state, m_defaults, bubbleDesktop(m_dictation)),
      m_dictation(m_state, m_defaults, m_recorder,
                  {m_modes, m_history, m_stats, m_speechServer, m_cleanupServer, m_audio.audio(), m_cleanup}),
      m_correctionWatch({m_defaults, m_ledger, [this](const QString& word) { return m_dictionary.contains(word); },
                         [](const QString& line) { Recorder::trace(line); }}),
      m_correctionChip(
          {m_correctionWatch, m_ledger,
           [this](const QString& canonical, const QStringList& variants) { m_dictionary.add(canonical, variants); }}),
      m_readAloud(Paths::userData()), m_readAlong(readAlongServices(m_readAloud)),
      m_reader(m_state, readerServices(m_readAloud)), m_hoverReader(hoverServices(m_reader)),
      m_translateKeys(m_state, keyServices(m_reader)),
      m_reviewPrompt(ReviewPrompt::Services::standard(m_defaults, m_stats)),
      m_phoneInbox(PhoneInbox::standardFilePath(), m_cleanup, PhoneInbox::Services::standard(m_defaults, m_modes)),
      m_phoneLink(m_phoneInbox, Platform::current().serviceAdvertiser, QHostAddress::Any, PhoneLink::Limits{}),
      m_onboarding([this] { return OnboardingServices::desktop(m_engine, m_reader); }),
      m_mainWindow(m_state, m_defaults, MainWindowHost::standardView(pages(), m_translationGate),
                   MainWindowHost::standardTracePath(), DelayedCalls::timers()) {
    // The word bias, made with the server's base URL and the merged personal names, is told to
    // follow the speech server.
    m_wordBias.follow(m_speechServer);
    // Problems the data layer tells are shown in a quiet flash of their own; with the flash as
    // receiver, the connection ends if the flash is destroyed.
    QObject::connect(&m_dataProblems, &DataProblems::told, &m_dataProblemFlash, &QuietFlash::show);
    joinReading();
    // Once onboarding is done the taskbar presence follows the settings again.
    QObject::connect(&m_onboarding, &OnboardingWindow::finished, &m_onboarding, [] { DockIcon::refreshPolicy(); });
    // The action table is filled last, after the reading and translation peers are joined.
    wireActions();
}

// The dictionary's word boost goes with the recogniser bias it may have been given.
ProgramRoot::~ProgramRoot() { DictionaryStore::installWordBoost(nullptr); }

// The inbox is asked first and its result kept, so the && below cannot skip it; the answer is true
// only when the inbox and every store file finished by the deadline.
bool ProgramRoot::finishWrites(std::chrono::steady_clock::time_point deadline) {
    const bool inboxWritten = m_phoneInbox.finishWrites(deadline);
    return StoreFile::finishAll(deadline) && inboxWritten;
}

// Made on the first call with the standard services and kept for the root's life; pages reach it
// through a callback, so building the pages does not create it.
InsertTarget& ProgramRoot::insertTarget() {
    if (!m_insertTarget)
        m_insertTarget = std::make_unique<InsertTarget>(InsertTarget::Services::standard(m_defaults));
    return *m_insertTarget;
}

// The diagnostics window is made once, from the engine and the data problems, and later calls only
// show it again.
void ProgramRoot::showMicrophoneTest() {
    if (!m_microphoneTest)
        m_microphoneTest = DiagnosticsWindow::make(m_engine, m_dataProblems);
    DiagnosticsWindow::show(*m_microphoneTest);
}

// Built anew on every call from references to the root's members; the note target is passed as a
// callback, so insertTarget() runs only when a page asks for it.
PageServices ProgramRoot::pages() {
    return PageServices{m_history,       m_stats,        m_dictionary,
                        m_modes,         m_wordBias,     m_voiceTuning,
                        m_hotkeys,       m_modifierTaps, [this]() -> NoteTarget& { return insertTarget(); },
                        m_reader,        m_hoverReader,  m_readAloud,
                        m_audition,      m_flagHover,    m_phoneInbox,
                        m_milestoneBadge};
}

void ProgramRoot::joinReading() {
    // Reads the reader's current peers and changes only the bubble and read-along entries before
    // writing them back, so entries set elsewhere are kept.
    ReaderController::Peers reader = m_reader.peers();
    reader.bubble = &m_bubble;
    reader.readAlong = [this](const QString& text) { return m_readAlong.read(text); };
    reader.stopReadAlong = [this] { m_readAlong.stop(); };
    reader.hideReadAlong = [this] { m_readAlong.hide(); };
    m_reader.setPeers(reader);

    // The translate keys get the bar and the bubble by pointer.
    m_translateKeys.setPeers({&m_translateBar, &m_bubble});
    // The bar's language rows start a new translated reading of the same passage.
    TranslateBar::Peers bar = m_translateBar.peers();
    // The translated reading's result is dropped; the passage and the language code go straight to
    // readTranslated.
    bar.readAgain = [this](const QString& passage, const QString& code) {
        (void)m_translateKeys.readTranslated(passage, code);
    };
    m_translateBar.setPeers(bar);
}

// Every entry captures this, so the table is usable only while the root lives.
void ProgramRoot::wireActions() {
    // Each subsystem sets its entries here as it joins the program.
    m_actions.toggleDictation = [this] { (void)m_dictation.toggle(); };
    m_actions.pasteLast = [this] {
        // The last take is pasted from history; the callback lets PasteLast retry a kept take
        // through dictation.
        PasteLast::run(m_history, m_state, &m_bubble, [this] { (void)m_dictation.retryKeptTake(); });
    };
    m_actions.readSelection = [this] { (void)m_reader.readSelection(); };
    m_actions.stopReading = [this] { m_reader.stop(); };
    m_actions.stopEverything = [this] { m_reader.stopEverything(); };
    m_actions.readerIsReading = [this] { return m_reader.isReading(); };
    m_actions.readerPreparing = [this] { return m_readAlong.preparing(); };
    m_actions.readerHasPlayer = [this] { return m_readAlong.hasPlayer(); };
    m_actions.openMicrophoneTest = [this] { showMicrophoneTest(); };
    // A problem report opens with the modes and a message-box presenter for what it must tell.
    m_actions.reportProblem = [this] { ProblemReport::open(m_modes, messageBoxPresenter()); };
    m_actions.leaveReview = [] { ReviewPrompt::openPage(QStringLiteral("menu")); };
    m_actions.checkForUpdates = [this] { (void)m_updateCheck.check(true); };
    m_actions.uninstall = [this] { m_uninstaller.confirmAndRemove(); };
    // Quit goes through quitProgram, so an installed QuitPreparation runs before the loop ends.
    m_actions.quit = [] { quitProgram(); };
    m_actions.showMainWindow = [this] { m_mainWindow.show(std::nullopt); };
    // Both settings entries open the given system accessibility page, with services built on the
    // bubble at each call.
    m_actions.openZoomSettings = [this] {
        SystemAccessibility::open(SystemAccessibility::Destination::ZoomAndDisplay,
                                  SystemAccessibility::Services::standard(m_bubble));
    };
    m_actions.openDwellSettings = [this] {
        SystemAccessibility::open(SystemAccessibility::Destination::DwellControl,
                                  SystemAccessibility::Services::standard(m_bubble));
    };
    m_actions.translationAvailable = [] { return Translator::isAvailable(); };
    m_actions.translateKeyPressed = [this] { m_translateKeys.translateKeyPressed(); };
    m_actions.translateDictateKeyPressed = [this] { m_translateKeys.translateDictateKeyPressed(); };
    m_actions.translateReadKeyPressed = [this] { m_translateKeys.translateReadKeyPressed(); };
    // The add-language entry is set only when showMainWindow is set, which happens above in this
    // function; the services are built afresh each time a menu gets the section.
    m_actions.addTranslationSection = [this](QMenu* menu) {
        TranslationMenu::Services services = TranslationMenu::Services::standard(m_translateKeys);
        if (m_actions.showMainWindow)
            services.addLanguage = [] { openTranslationPage(); };
        TranslationMenu::addTo(menu, services);
    };
    // A new ModeMenu is made each time the section is added to a menu.
    m_actions.addModeSection = [this](QMenu* menu) { new ModeMenu(m_modes, m_defaults, menu); };
    m_actions.startPhoneLink = [this] { m_phoneLink.start(); };
    m_actions.stopPhoneLink = [this] { m_phoneLink.stop(); };
    m_actions.phoneLinkError = [this] { return m_phoneLink.lastError(); };
}
