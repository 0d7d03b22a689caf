/*
 * Builds the tray icon and its menu from the action table and keeps both in step with the shared
 * state. A row is enabled only when its action exists. Task rows go through startTask, and the
 * others call their action directly. refresh retitles the dictation and engine rows on each
 * recording, readiness or scheme change, but swaps the icon only when its look changes.
 * Translation rows are shown or hidden anew each time the menu opens. show arms a timer, and
 * checkTrayHost then opens the main window with an alert, once, if no tray host has appeared.
 */
#include "app/QuorvaneApp.h"

#include "app/MenuBarIcon.h"
#include "looks/Appearance.h"
#include "platform/ColorScheme.h"
#include "platform/Platform.h"
#include "state/AppActions.h"
#include "state/AppState.h"

#include <QCursor>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>

QuorvaneApp::TrayHost QuorvaneApp::TrayHost::standard() {
    TrayHost host;
    host.present = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
    host.tell = messageBoxPresenter();
    return host;
}

QuorvaneApp::QuorvaneApp(const AppActions& actions, AppState& state, QObject* parent)
    : QuorvaneApp(actions, state, TrayHost::standard(), parent) {}

QuorvaneApp::QuorvaneApp(const AppActions& actions, AppState& state, TrayHost host, QObject* parent)
    : QObject(parent), m_actions(actions), m_state(state), m_host(std::move(host)), m_menu(std::make_unique<QMenu>()),
      m_tray(std::make_unique<QSystemTrayIcon>()) {
    const AppActions* table = &m_actions;
    // Left empty here; the refresh at the end of the constructor sets Start or Stop Dictation.
    m_dictation = addRow(QString(), table->toggleDictation, true, QKeySequence(Qt::CTRL | Qt::Key_D));
    addRow(QStringLiteral("Paste Last Dictation"), table->pasteLast, true, QKeySequence(Qt::CTRL | Qt::Key_V));
    addRow(QStringLiteral("Read Selection"), table->readSelection, true);
    addRow(QStringLiteral("Stop Reading"), table->stopReading, false);
    m_menu->addSeparator();
    if (table->addModeSection)
        table->addModeSection(m_menu.get());
    if (table->addTranslationSection) {
        // The translation rows are whatever addTranslationSection appends: with 7 actions before
        // it, they are mid(7), the separator and mode rows excluded.
        const qsizetype before = m_menu->actions().size();
        table->addTranslationSection(m_menu.get());
        m_translationRows = m_menu->actions().mid(before);
    }
    m_menu->addSeparator();
    // A disabled status line whose text refresh keeps as the engine's readiness.
    m_engine = m_menu->addAction(QString());
    m_engine->setEnabled(false);
    m_menu->addSeparator();
    addRow(QStringLiteral("Microphone Test\u2026"), table->openMicrophoneTest, false);
    addRow(QStringLiteral("Report a Problem\u2026"), table->reportProblem, false);
    m_menu->addSeparator();
    addRow(QStringLiteral("Leave a Review\u2026"), table->leaveReview, false);
    addRow(QStringLiteral("Check for Updates\u2026"), table->checkForUpdates, true);
    addRow(QStringLiteral("Settings..."), table->showMainWindow, false, QKeySequence(Qt::CTRL | Qt::Key_Comma));
    m_menu->addSeparator();
    // Not made through addRow, so Quit is always enabled and only emits quitRequested.
    m_menu->addAction(QStringLiteral("Quit Quorvane"), this, &QuorvaneApp::quitRequested);

    m_tray->setToolTip(QStringLiteral("Quorvane"));
    // The menu is the item's content: the right button opens it as a context
    // menu, and so does the left one.
    m_tray->setContextMenu(m_menu.get());
    connect(m_tray.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            m_menu->popup(QCursor::pos());
    });
    // Pairs come and go while the program runs: the translation rows show
    // whenever the menu opens with translation working.
    connect(m_menu.get(), &QMenu::aboutToShow, this, &QuorvaneApp::showTranslationRows);
    // Sets the rows' visibility before the first opening.
    showTranslationRows();
    connect(&m_state, &AppState::isRecordingChanged, this, &QuorvaneApp::refresh);
    connect(&m_state, &AppState::serverReadyChanged, this, &QuorvaneApp::refresh);
    // The idle icon is drawn for the panel, which follows the desktop's scheme.
    if (const ColorScheme* desktop = Platform::current().colorScheme)
        connect(desktop, &ColorScheme::changed, this, &QuorvaneApp::refresh);
    // m_look starts at -1, so this first call always draws and sets an icon.
    refresh();
}

QuorvaneApp::~QuorvaneApp() = default;

void QuorvaneApp::show() {
    m_tray->show();
    // By default m_host.wait is kTrayHostWait, five seconds after the icon is shown.
    QTimer::singleShot(m_host.wait, this, &QuorvaneApp::checkTrayHost);
}

QString QuorvaneApp::noTrayHostTitle() { return QStringLiteral("Quorvane has no icon on this desktop"); }

QString QuorvaneApp::noTrayHostText() {
    return QStringLiteral("This desktop shows no tray icons, so the Quorvane menu cannot appear. Quorvane keeps "
                          "running, and its window is open instead: the General page has Quit, Microphone Test and "
                          "Check for Updates. Open Quorvane again to bring the window back.");
}

void QuorvaneApp::checkTrayHost() {
    // Nothing happens when the user was already told, when no probe was given, or when a host is
    // present.
    if (m_toldNoTrayHost || !m_host.present || m_host.present())
        return;
    m_toldNoTrayHost = true;
    if (m_actions.showMainWindow) {
        // The pane is requested before the window shows, so it opens on General.
        m_state.setRequestedPane(MainWindowPane::General);
        m_actions.showMainWindow();
    }
    Alert alert;
    alert.style = Alert::Style::Informational;
    alert.title = noTrayHostTitle();
    alert.text = noTrayHostText();
    alert.buttons = {QStringLiteral("OK")};
    if (m_host.tell)
        m_host.tell(alert, [](int) {});
}

QAction* QuorvaneApp::addRow(const QString& text, const std::function<void()>& action, bool asTask,
                             const QKeySequence& shortcut) {
    QAction* row = m_menu->addAction(text);
    row->setShortcut(shortcut);
    // A row with an empty action stays disabled; the lambda checks again before calling.
    row->setEnabled(bool(action));
    // The action is captured by value, so the row keeps the function it was built with even if the
    // table changes later.
    connect(row, &QAction::triggered, this, [action, asTask] {
        if (!action)
            return;
        if (asTask)
            startTask(action);
        else
            action();
    });
    return row;
}

void QuorvaneApp::refresh() {
    const bool recording = m_state.isRecording();
    m_dictation->setText(recording ? QStringLiteral("Stop Dictation") : QStringLiteral("Start Dictation"));
    m_engine->setText(m_state.serverReady() ? QStringLiteral("Engine: warm") : QStringLiteral("Engine: starting..."));
    // Each look is drawn once; the panel is sent a new icon only when the look changes.
    const int look = (recording ? 2 : 0) + (Appearance::desktopIsDark() ? 1 : 0);
    if (look == m_look)
        return;
    m_look = look;
    auto drawn = m_icons.find(look);
    // The four possible looks are drawn at most once each and kept in m_icons.
    if (drawn == m_icons.end())
        drawn = m_icons.insert(look, MenuBarIcon::icon(recording, look & 1));
    m_tray->setIcon(*drawn);
}

QStringList QuorvaneApp::rowTexts() const {
    QStringList rows;
    // Hidden rows, such as translation rows while translation is off, are left out.
    for (const QAction* action : m_menu->actions())
        if (action->isVisible())
            rows << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return rows;
}

void QuorvaneApp::showTranslationRows() {
    // Asked anew at each opening, since pairs can come and go while the program runs.
    const bool shown = m_actions.translationGate();
    for (QAction* row : std::as_const(m_translationRows))
        row->setVisible(shown);
}
