#include "insertion/PasteService.h"

#include "platform/KeySynth.h"
#include "platform/Pasteboard.h"
#include "platform/Platform.h"
#include "platform/Workspace.h"
#include "state/ClipboardTurns.h"
#include "support/Defaults.h"
#include "support/DictationSettings.h"

#include <QCoreApplication>
#include <QPointer>
#include <QPromise>
#include <QSet>
#include <QTimer>

#include <memory>

namespace PasteService {

namespace {

Schedule& installedSchedule() {
    static Schedule schedule = [](std::chrono::milliseconds delay, std::function<void()> task) {
        QTimer::singleShot(delay, QCoreApplication::instance(), std::move(task));
    };
    return schedule;
}

// Where a paste's text goes and the keystroke that pastes it from there.
struct Road {
    // The clipboard, or the PRIMARY selection for a terminal that pastes it;
    // none when the application's selection is not there to write.
    Pasteboard* board = nullptr;
    KeySynth::PasteChord chord = KeySynth::PasteChord::ControlV;

    bool throughPrimary() const { return chord == KeySynth::PasteChord::ShiftInsert; }
};

Road roadForFrontmost() {
    const Platform& platform = Platform::current();
    Workspace* workspace = platform.workspace;
    const std::optional<Workspace::Application> front = workspace ? workspace->frontmostApplication() : std::nullopt;
    switch (front ? pasteRoad(front->identifier) : PasteRoad::ClipboardOnControlV) {
    case PasteRoad::ClipboardOnControlShiftV:
        return {platform.pasteboard, KeySynth::PasteChord::ControlShiftV};
    case PasteRoad::PrimaryOnShiftInsert:
        return {platform.primaryPasteboard, KeySynth::PasteChord::ShiftInsert};
    case PasteRoad::ClipboardOnControlV:
        break;
    }
    return {platform.pasteboard, KeySynth::PasteChord::ControlV};
}

// What a paste will put back, while that paste's text is still where it
// went: the board, its earlier contents, the clipboard turn the paste holds
// until then, and a quit waiting for it; and whether the paste keystroke has
// gone out yet.
struct PendingRestore {
    Pasteboard* board = nullptr;
    qint64 count = -1;
    Pasteboard::Snapshot items;
    QPointer<ClipboardTurns::Turn> turn;
    std::shared_ptr<QPromise<void>> quitWaiting;
    bool keystrokeSent = false;
};

PendingRestore& pending() {
    static PendingRestore restore;
    return restore;
}

// A paste through `board` whose keystroke has gone out and whose restore is
// still to come: another paste or copy through it may take over its turn. One
// still waiting to send its keystroke keeps the turn until then, and a paste
// through the other board waits for the restore.
bool restorePending(const Pasteboard* board) {
    return pending().turn && pending().keystrokeSent && pending().board == board;
}

// The paste whose text went into `board` at `count` has nothing more to put
// back: its turn on the clipboard ends.
void settle(const Pasteboard* board, qint64 count) {
    if (pending().board != board || pending().count != count)
        return;
    const PendingRestore settled = std::exchange(pending(), {});
    if (settled.turn)
        settled.turn->end();
    if (settled.quitWaiting)
        settled.quitWaiting->finish();
}

bool keepOnClipboard() { return DictationSettings::readBool(Defaults::shared(), DictationSettings::kKeepOnClipboard); }

// Writes the text; returns whether it went in as transient.
bool write(Pasteboard& pasteboard, const QString& text) {
    const bool transient = !keepOnClipboard();
    pasteboard.writeText(text, transient);
    return transient;
}

// The pasted text its target has not fetched yet (a change count of -1 when
// there is none), whether it is on the PRIMARY selection, and when the
// keystroke went.
struct AwaitedFetch {
    bool primary = false;
    qint64 count = -1;
    std::chrono::steady_clock::time_point posted;
};

AwaitedFetch& awaitedFetch() {
    static AwaitedFetch awaited;
    return awaited;
}

// Whether the last paste whose keystroke went out went through the PRIMARY selection.
bool& lastPasteThroughPrimary() {
    static bool primary = false;
    return primary;
}

// The platform's clipboard, or its PRIMARY selection. Looked up when used, as
// the platform may have been replaced since the paste.
Pasteboard* boardOf(bool primary) {
    const Platform& platform = Platform::current();
    return primary ? platform.primaryPasteboard : platform.pasteboard;
}

using Delivery = KeySynth::Delivery;

// What a paste whose keystroke met `delivery` came to: a keystroke that could
// not go out leaves the text on the clipboard.
Outcome outcomeOf(Delivery delivery) { return delivery == Delivery::Sent ? Outcome::Pasted : Outcome::LeftOnClipboard; }

// Whether the text just written to `board` holds it, once that is known: a
// copy another application made just before may have kept it.
QFuture<bool> held(Pasteboard* board) {
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    board->whenTaken([promise](bool taken) {
        promise->addResult(taken);
        promise->finish();
    });
    return promise->future();
}

// Posts the paste keystroke for the text just written to the road's board;
// once it has gone out, the text's fetch by the target is awaited.
QFuture<Delivery> postPaste(const Road& road, KeySynth& keys) {
    Pasteboard* board = road.board;
    const qint64 count = board->changeCount();
    const bool primary = road.throughPrimary();
    return keys.paste(road.chord).then(QCoreApplication::instance(), [board, count, primary](Delivery delivery) {
        if (delivery == Delivery::Sent) {
            awaitedFetch() = {primary, count, std::chrono::steady_clock::now()};
            lastPasteThroughPrimary() = primary;
            board->whenFetched([primary, count] {
                if (awaitedFetch().primary == primary && awaitedFetch().count == count)
                    awaitedFetch() = {};
            });
        }
        return delivery;
    });
}

// Puts `items` back once the target has fetched the pasted text, or at the
// cap, and only while the board still holds that text.
void restoreWhenTaken(Pasteboard* board, qint64 count, const Pasteboard::Snapshot& items) {
    if (board->changeCount() != count) {
        settle(board, count);
        return;
    }
    auto done = std::make_shared<bool>(false);
    auto restore = [board, count, items, done] {
        if (*done)
            return;
        *done = true;
        if (board->changeCount() == count)
            board->restore(items);
        settle(board, count);
    };
    board->whenFetched(restore);
    schedule(kRestoreCap - kRestoreDelay, restore);
}

// A paste through the PRIMARY selection whose keystroke could not go out:
// the user's selection comes back at once, and the text stays on the
// clipboard, as a copy would leave it.
void leaveOnClipboard(Pasteboard* primary, qint64 count, const Pasteboard::Snapshot& earlier, const QString& text) {
    if (primary->changeCount() == count)
        primary->restore(earlier);
    if (Pasteboard* clipboard = Platform::current().pasteboard)
        write(*clipboard, text);
}

// Writes the text as transient to the road's board, pastes it and puts
// `earlier` back once the target has taken it; `turn` ends then. A keystroke
// that cannot go out leaves the text on the clipboard, as a copy would, and
// ends the turn.
QFuture<Outcome> pasteAndRestore(const Road& road, KeySynth& keys, const QString& text,
                                 const Pasteboard::Snapshot& earlier, QPointer<ClipboardTurns::Turn> turn) {
    Pasteboard* board = road.board;
    board->writeText(text, true);
    const qint64 count = board->changeCount();
    std::shared_ptr<QPromise<void>> quitWaiting = std::exchange(pending().quitWaiting, {});
    pending() = {board, count, earlier, std::move(turn), std::move(quitWaiting)};
    const bool primary = road.throughPrimary();
    KeySynth* keySynth = &keys;
    return held(board)
        .then(QCoreApplication::instance(),
              [road, keySynth, board, count, earlier, primary, text](bool taken) {
                  if (!taken) {
                      // The keystroke would paste the other application's
                      // copy; that copy stays where it is.
                      settle(board, count);
                      return QtFuture::makeReadyFuture(Outcome::NotTaken);
                  }
                  return postPaste(road, *keySynth)
                      .then(QCoreApplication::instance(), [board, count, earlier, primary, text](Delivery delivery) {
                          if (delivery != Delivery::Sent) {
                              if (primary)
                                  leaveOnClipboard(board, count, earlier, text);
                              settle(board, count);
                              return outcomeOf(delivery);
                          }
                          if (pending().board == board && pending().count == count)
                              pending().keystrokeSent = true;
                          schedule(kRestoreDelay, [board, count, earlier] { restoreWhenTaken(board, count, earlier); });
                          return outcomeOf(delivery);
                      });
              })
        .unwrap();
}

// Hands what `from` comes to on to `to`.
void forward(QFuture<Outcome> from, const std::shared_ptr<QPromise<Outcome>>& to) {
    from.then(QCoreApplication::instance(), [to](Outcome outcome) {
        to->addResult(outcome);
        to->finish();
    });
}

// The paste itself, once it has the clipboard's turn: the text goes to the
// road the focused application pastes from.
void pasteInTurn(const QString& text, ClipboardTurns::Turn& turn, const std::shared_ptr<QPromise<Outcome>>& outcome) {
    Pasteboard* clipboard = Platform::current().pasteboard;
    KeySynth* keys = Platform::current().keySynth;
    const Road road = roadForFrontmost();
    if (!clipboard || !keys || !road.board) {
        // No selection to paste from: the text is only copied, since no other
        // keystroke pastes in such a terminal.
        if (clipboard)
            write(*clipboard, text);
        turn.end();
        outcome->addResult(clipboard ? Outcome::LeftOnClipboard : Outcome::Nothing);
        outcome->finish();
        return;
    }
    const bool keep = keepOnClipboard();
    if (keep && road.throughPrimary()) {
        // The clipboard keeps the dictation as it would anywhere else; the
        // PRIMARY selection is only borrowed.
        clipboard->writeText(text, false);
    } else if (keep) {
        // The text stays: the turn ends once the keystroke has gone, so
        // that no other text takes its place before the target sees it.
        clipboard->writeText(text, false);
        QPointer<ClipboardTurns::Turn> kept(&turn);
        forward(
            held(clipboard)
                .then(QCoreApplication::instance(),
                      [road, keys, kept](bool taken) {
                          if (!taken) {
                              if (kept)
                                  kept->end();
                              return QtFuture::makeReadyFuture(Outcome::NotTaken);
                          }
                          return postPaste(road, *keys).then(QCoreApplication::instance(), [kept](Delivery delivery) {
                              if (kept)
                                  kept->end();
                              return outcomeOf(delivery);
                          });
                      })
                .unwrap(),
            outcome);
        return;
    }
    forward(pasteAndRestore(road, *keys, text, road.board->snapshot(), &turn), outcome);
}

} // namespace

Schedule setScheduler(Schedule replacement) {
    Schedule previous = std::move(installedSchedule());
    installedSchedule() = std::move(replacement);
    return previous;
}

void schedule(std::chrono::milliseconds delay, std::function<void()> task) {
    installedSchedule()(delay, std::move(task));
}

QFuture<Outcome> paste(const QString& text) {
    Pasteboard* clipboard = Platform::current().pasteboard;
    KeySynth* keys = Platform::current().keySynth;
    // Taking the clipboard with empty content would only lose the user's.
    if (!clipboard || text.isEmpty())
        return QtFuture::makeReadyFuture(Outcome::Nothing);
    if (!keys || !keys->canPost()) {
        copy(text);
        return QtFuture::makeReadyFuture(Outcome::LeftOnClipboard);
    }
    const Road road = roadForFrontmost();
    if (restorePending(road.board)) {
        // A paste that follows another before its restore joins that round
        // trip: what goes back is still the user's from before the first.
        // When the first paste's text is gone already, another application
        // took the board and there is nothing to put back.
        const bool borrows = road.throughPrimary() || !keepOnClipboard();
        if (borrows && pending().count == road.board->changeCount()) {
            if (road.throughPrimary() && keepOnClipboard())
                clipboard->writeText(text, false);
            return pasteAndRestore(road, *keys, text, pending().items, pending().turn);
        }
        settle(pending().board, pending().count);
    }
    auto outcome = std::make_shared<QPromise<Outcome>>();
    outcome->start();
    ClipboardTurns::shared().take([text, outcome](ClipboardTurns::Turn& turn) { pasteInTurn(text, turn, outcome); });
    return outcome->future();
}

QFuture<void> putBackBeforeQuit() {
    PendingRestore& restore = pending();
    Pasteboard* board = restore.board;
    if (restore.count < 0 || !board || (board != boardOf(false) && board != boardOf(true)))
        return QtFuture::makeReadyFuture();
    if (board->changeCount() != restore.count) {
        // Another application took the board: there is nothing to put back.
        settle(board, restore.count);
        return QtFuture::makeReadyFuture();
    }
    if (!fetchAwaited()) {
        board->restore(restore.items);
        settle(board, restore.count);
        return QtFuture::makeReadyFuture();
    }
    if (!restore.quitWaiting) {
        restore.quitWaiting = std::make_shared<QPromise<void>>();
        restore.quitWaiting->start();
    }
    return restore.quitWaiting->future();
}

bool fetchAwaited() {
    const AwaitedFetch& awaited = awaitedFetch();
    Pasteboard* board = boardOf(awaited.primary);
    return awaited.count >= 0 && std::chrono::steady_clock::now() - awaited.posted < kRestoreCap && board
           && board->changeCount() == awaited.count;
}

void whenFetched(std::function<void()> done) {
    if (Pasteboard* board = boardOf(lastPasteThroughPrimary()))
        board->whenFetched(std::move(done));
}

void copy(const QString& text) {
    Pasteboard* pasteboard = Platform::current().pasteboard;
    if (!pasteboard || text.isEmpty())
        return;
    if (restorePending(pasteboard)) {
        // A copy is meant to stay: the clipboard a paste would still put back
        // would only replace it.
        write(*pasteboard, text);
        settle(pasteboard, pending().count);
        return;
    }
    ClipboardTurns::shared().take([text](ClipboardTurns::Turn& turn) {
        if (Pasteboard* pasteboard = Platform::current().pasteboard)
            write(*pasteboard, text);
        turn.end();
    });
}

QFuture<KeySynth::Delivery> sendBackspaces(int count) {
    KeySynth* keys = Platform::current().keySynth;
    if (!keys || !keys->canPost())
        return QtFuture::makeReadyFuture(Delivery::NoDisplay);
    return keys->pressBackspace(count);
}

PasteRoad pasteRoad(const QString& identifier) {
    // Terminals by the paste key of their own set-up as it comes: these
    // paste the clipboard on Ctrl+Shift+V.
    static const QSet<QString> controlShiftV = {
        QStringLiteral("gnome-terminal"),
        QStringLiteral("gnome-terminal-server"),
        QStringLiteral("terminal"),
        QStringLiteral("console"),
        QStringLiteral("kgx"),
        QStringLiteral("konsole"),
        QStringLiteral("yakuake"),
        QStringLiteral("xfce4-terminal"),
        QStringLiteral("mate-terminal"),
        QStringLiteral("lxterminal"),
        QStringLiteral("qterminal"),
        QStringLiteral("terminator"),
        QStringLiteral("tilix"),
        QStringLiteral("guake"),
        QStringLiteral("tilda"),
        QStringLiteral("kitty"),
        QStringLiteral("alacritty"),
        QStringLiteral("foot"),
        QStringLiteral("footclient"),
        QStringLiteral("wezterm"),
        QStringLiteral("wezterm-gui"),
        QStringLiteral("st"),
        QStringLiteral("st-256color"),
        QStringLiteral("sakura"),
        QStringLiteral("terminology"),
        QStringLiteral("cool-retro-term"),
        QStringLiteral("deepin-terminal"),
        QStringLiteral("ghostty"),
        QStringLiteral("roxterm"),
        QStringLiteral("termite"),
        QStringLiteral("terminix"),
    };
    // These bind no Ctrl+Shift+V, so it reaches the shell as Ctrl+V; they
    // paste the PRIMARY selection on Shift+Insert.
    static const QSet<QString> shiftInsert = {
        QStringLiteral("xterm"),         QStringLiteral("uxterm"), QStringLiteral("debian-xterm"),
        QStringLiteral("debian-uxterm"), QStringLiteral("urxvt"),  QStringLiteral("rxvt"),
        QStringLiteral("rxvt-unicode"),  QStringLiteral("eterm"),
    };
    const QString id = identifier.toLower();
    // Desktop-entry identifiers carry a reverse-domain prefix: "org.kde.konsole".
    const QString last = id.section(QLatin1Char('.'), -1);
    if (shiftInsert.contains(id) || shiftInsert.contains(last))
        return PasteRoad::PrimaryOnShiftInsert;
    if (controlShiftV.contains(id) || controlShiftV.contains(last))
        return PasteRoad::ClipboardOnControlShiftV;
    return PasteRoad::ClipboardOnControlV;
}

bool isTerminal(const QString& identifier) { return pasteRoad(identifier) != PasteRoad::ClipboardOnControlV; }

} // namespace PasteService
