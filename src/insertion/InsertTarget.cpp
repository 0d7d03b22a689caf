/*
 * Decides where a piece of text goes and delivers it there. The constructor fills in a steady
 * clock and a QTimer-based scheduler when Services leaves them empty, loads the pinned identifier
 * from defaults, and polls the frontmost application to remember the last one that is not this
 * process. insert tries, in order, the Notes writer, a pinned installed application launched
 * first, the remembered application activated, and otherwise a paste into whatever has focus. Both
 * application paths end in pasteOnceFrontmost, which waits for the target to be in front, lets it
 * settle, checks again, and leaves the text on the clipboard once its deadline passes.
 */
#include "insertion/InsertTarget.h"

#include "cleanup/NotesWriter.h"
#include "insertion/PasteService.h"
#include "platform/NotesApp.h"
#include "platform/Platform.h"
#include "platform/Wording.h"
#include "support/Defaults.h"

#include <QCoreApplication>
#include <QInputDialog>
#include <QPointer>

namespace {

const QString kNotesName = QStringLiteral("Notes");
// What name() reports when the pinned identifier is no longer among the installed applications.
const QString kUnknownApp = QStringLiteral("the chosen app");
const QString kNeedsPermission =
    QStringLiteral("Notes needs permission. Allow Quorvane under Privacy & Security, Automation.");

// Opens a non-modal dialog that deletes itself on close and lists application names; the picked
// name is mapped back by scanning apps in order, so when two share a name the first one's
// identifier is answered, and a name with no match answers none.
void chooseInDialog(const QList<DesktopApps::App>& apps, std::function<void(std::optional<QString>)> chosen) {
    auto* dialog = new QInputDialog;
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    const QString prompt =
        Wording::of(QCoreApplication::translate("InsertTarget", "Insert notes from your iPhone into"));
    dialog->setWindowTitle(prompt);
    dialog->setLabelText(prompt);
    dialog->setOkButtonText(QCoreApplication::translate("InsertTarget", "Choose"));
    QStringList names;
    for (const DesktopApps::App& app : apps)
        names.append(app.name);
    dialog->setComboBoxItems(names);
    dialog->setComboBoxEditable(false);
    QObject::connect(dialog, &QInputDialog::textValueSelected, dialog, [apps, chosen](const QString& name) {
        for (const DesktopApps::App& app : apps) {
            if (app.name == name) {
                chosen(app.identifier);
                return;
            }
        }
        chosen(std::nullopt);
    });
    dialog->open();
}

} // namespace

// clock and after stay empty here, so the constructor supplies the steady clock and the timer
// scheduler.
InsertTarget::Services InsertTarget::Services::standard(Defaults& defaults) {
    const Platform& platform = Platform::current();
    Services services;
    services.defaults = &defaults;
    services.workspace = platform.workspace;
    services.apps = platform.desktopApps;
    services.notes = platform.notesApp;
    services.paste = PasteService::paste;
    services.copy = PasteService::copy;
    services.chooser = chooseInDialog;
    services.ownPid = QCoreApplication::applicationPid();
    return services;
}

InsertTarget::InsertTarget(Services services, QObject* parent) : NoteTarget(parent), m_services(std::move(services)) {
    if (!m_services.clock)
        m_services.clock = [] { return std::chrono::steady_clock::now(); };
    // The timer uses this object as its context, so scheduled work is dropped if the target is
    // destroyed first.
    if (!m_services.after) {
        m_services.after = [this](std::chrono::milliseconds delay, std::function<void()> work) {
            QTimer::singleShot(delay, this, std::move(work));
        };
    }
    m_pinned = m_services.defaults->string(kPinnedKey);
    noticeFrontmost();
    m_activationPoll.setInterval(kActivationPoll);
    connect(&m_activationPoll, &QTimer::timeout, this, &InsertTarget::noticeFrontmost);
    // Without a workspace noticeFrontmost returns at once, so the poll is not started at all.
    if (m_services.workspace)
        m_activationPoll.start();
}

void InsertTarget::noticeFrontmost() {
    if (!m_services.workspace)
        return;
    const std::optional<Workspace::Application> front = m_services.workspace->frontmostApplication();
    // Skips no answer, this process, and the application already remembered; a relaunch with a new
    // pid counts as a different one and emits changed.
    if (!front || front->pid == m_services.ownPid
        || (m_app && m_app->pid == front->pid && m_app->identifier == front->identifier))
        return;
    m_app = front;
    emit changed();
}

std::optional<QString> InsertTarget::name() const {
    if (m_pinned) {
        if (*m_pinned == kNotesIdentifier)
            return kNotesName;
        const std::optional<DesktopApps::App> found = m_services.apps ? m_services.apps->find(*m_pinned) : std::nullopt;
        // A found name has every ".app" removed, so "Editor.app" shows as "Editor".
        return found ? QString(found->name).remove(QStringLiteral(".app")) : kUnknownApp;
    }
    if (m_app && !m_app->name.isEmpty())
        return m_app->name;
    return std::nullopt;
}

void InsertTarget::setPinnedIdentifier(const QString& identifier) {
    m_pinned = identifier;
    m_services.defaults->set(kPinnedKey, identifier);
    emit changed();
}

void InsertTarget::setLastError(std::optional<QString> error) {
    // An equal error emits nothing, so repeated failures with the same message do not re-notify
    // listeners.
    if (error == m_lastError)
        return;
    m_lastError = std::move(error);
    emit changed();
}

void InsertTarget::insert(const QString& text, const QString& title, std::function<void(bool)> done) {
    // Wraps done so every later step may call it without checking for an empty callback.
    const auto finish = [done](bool ok) {
        if (done)
            done(ok);
    };
    if (m_pinned == kNotesIdentifier) {
        insertIntoNotes(text, title, finish);
        return;
    }
    // A pinned identifier not found among installed applications falls through to the remembered
    // one, as if nothing were pinned; a launch that fails gives up at once.
    if (m_pinned && m_services.apps && m_services.apps->find(*m_pinned)) {
        if (!m_services.apps->launch(*m_pinned)) {
            giveUp(text, finish);
            return;
        }
        pasteOnceFrontmost(*m_pinned, text, finish, m_services.clock() + kLaunchDeadline);
        return;
    }
    if (m_app && !m_app->identifier.isEmpty()) {
        // Activation is requested only when the target is not already in front; the shorter
        // activation deadline then applies.
        if (m_services.apps && !isFrontmost(m_app->identifier))
            m_services.apps->activate(m_app->pid);
        pasteOnceFrontmost(m_app->identifier, text, finish, m_services.clock() + kActivateDeadline);
        return;
    }
    pasteNow(text, finish);
}

void InsertTarget::giveUp(const QString& text, const std::function<void(bool)>& done) {
    if (m_services.copy)
        m_services.copy(text);
    done(false);
}

void InsertTarget::pasteNow(const QString& text, std::function<void(bool)> done) {
    // The continuation runs in this object's context, and only Outcome::Pasted counts as success.
    m_services.paste(text).then(
        this, [done](PasteService::Outcome outcome) { done(outcome == PasteService::Outcome::Pasted); });
}

void InsertTarget::insertIntoNotes(const QString& text, const QString& title, std::function<void(bool)> done) {
    if (!m_services.notes) {
        setLastError(QStringLiteral("Notes is not available."));
        done(false);
        return;
    }
    NotesWriter::create(m_services.notes, *m_services.defaults, title, text)
        .then(this, [this, done](const NotesWriter::Result& result) {
            switch (result.outcome) {
            case NotesApp::Outcome::Created:
                setLastError(std::nullopt);
                done(true);
                return;
            // A permission refusal also opens the automation settings, besides recording the
            // message and reporting failure.
            case NotesApp::Outcome::NeedsPermission:
                setLastError(Wording::of(kNeedsPermission));
                NotesWriter::openAutomationSettings(*m_services.notes);
                done(false);
                return;
            case NotesApp::Outcome::Failed:
                setLastError(result.message);
                done(false);
                return;
            }
        });
}

bool InsertTarget::isFrontmost(const QString& identifier) const {
    const std::optional<Workspace::Application> front =
        m_services.workspace ? m_services.workspace->frontmostApplication() : std::nullopt;
    return front && front->identifier == identifier;
}

// Polls every kPollInterval until the target is in front, then waits kSettleDelay and checks
// again; if the target left meanwhile, it polls again until the same deadline. With
// kActivateDeadline of 2000 ms and a 100 ms poll, about 20 checks happen before giveUp. The
// QPointer makes every delayed step do nothing once this object is gone.
void InsertTarget::pasteOnceFrontmost(const QString& identifier, const QString& text, std::function<void(bool)> done,
                                      std::chrono::steady_clock::time_point deadline) {
    const QPointer<InsertTarget> self(this);
    if (isFrontmost(identifier)) {
        m_services.after(kSettleDelay, [self, identifier, text, done, deadline] {
            if (!self)
                return;
            // The user may have switched away meanwhile: paste only into the target.
            if (self->isFrontmost(identifier)) {
                self->pasteNow(text, done);
            } else if (self->m_services.clock() < deadline) {
                self->pasteOnceFrontmost(identifier, text, done, deadline);
            } else {
                self->giveUp(text, done);
            }
        });
        return;
    }
    if (m_services.clock() < deadline) {
        m_services.after(kPollInterval, [self, identifier, text, done, deadline] {
            if (self)
                self->pasteOnceFrontmost(identifier, text, done, deadline);
        });
        return;
    }
    giveUp(text, done);
}

void InsertTarget::chooseApp() {
    if (!m_services.chooser)
        return;
    // Notes is always the first choice, ahead of the installed applications.
    QList<DesktopApps::App> apps{{kNotesIdentifier, kNotesName}};
    if (m_services.apps)
        apps += m_services.apps->installed();
    const QPointer<InsertTarget> self(this);
    m_services.chooser(apps, [self](std::optional<QString> identifier) {
        // None or an empty identifier leaves the current pin unchanged.
        if (self && identifier && !identifier->isEmpty())
            self->setPinnedIdentifier(*identifier);
    });
}

void InsertTarget::chooseNotesFolder() {
    const QPointer<InsertTarget> self(this);
    // A folder choice changes what views show, so changed is emitted once the chooser finishes,
    // unless this object is gone.
    NotesWriter::chooseFolder(*m_services.defaults, nullptr, [self] {
        if (self)
            emit self->changed();
    });
}
