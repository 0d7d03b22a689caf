#pragma once

#include "platform/KeySynth.h"

#include <QFuture>
#include <QString>

#include <chrono>
#include <functional>

// The one way text goes into another application: it is written to the
// clipboard (or, for the X terminals, the PRIMARY selection; see PasteRoad)
// and the paste keystroke is posted to the focused application. Unless the user keeps dictations on the clipboard
// ("keepDictationOnClipboard", on when absent), the text is marked transient for clipboard managers and the user's
// earlier clipboard is put back once the target has taken the text. The clipboard is borrowed in turns
// (ClipboardTurns): while the reader copies a selection, a paste or copy waits for it to put the clipboard back, and a
// paste keeps its turn until it has put back what it saved. The paste
// keystroke waits for the user's keys to come up (KeySynth); the restore's
// times count from when it went out.
namespace PasteService {

// What came of a paste.
enum class Outcome {
    // The paste keystroke went to the focused application.
    Pasted,
    // The text is on the clipboard but was not pasted: keystrokes cannot be
    // posted here, or the user held keys down for longer than a keystroke waits.
    LeftOnClipboard,
    // Nothing changed: the text was empty, or there is no clipboard.
    Nothing,
    // Not pasted: another application's copy, made just before, kept the
    // clipboard (or the selection), so the keystroke would have pasted that.
    // It stays where it is, and so does the text in the history.
    NotTaken,
};

// Runs `task` on the GUI thread after `delay`. Tests install their own.
using Schedule = std::function<void(std::chrono::milliseconds delay, std::function<void()> task)>;

// The earliest moment the earlier clipboard comes back after a paste.
inline constexpr std::chrono::milliseconds kRestoreDelay{400};
// When the target has not asked for the text by then, it is put back anyway.
inline constexpr std::chrono::milliseconds kRestoreCap{2000};

// Replaces the scheduler and returns the one in use before.
Schedule setScheduler(Schedule schedule);
void schedule(std::chrono::milliseconds delay, std::function<void()> task);

// Writes `text` and pastes it, at once unless another round trip holds the
// clipboard. Without a way to post keystrokes (Wayland, no display), or when
// the keystroke cannot go out, the text is only copied and stays on the
// clipboard. An empty text changes nothing. The future tells which happened.
// While the target fetches the text from this program it answers no
// accessibility query, so read it back only once the text was fetched
// (`Pasteboard::whenFetched`) or from the event loop later on.
QFuture<Outcome> paste(const QString& text);
// For a quit: puts back at once the clipboard a paste still holds when its
// target has fetched the text, since the program may be gone before the
// usual moment; a target still to fetch it gets it first, and the clipboard
// comes back at the fetch or at `kRestoreCap` as always. The future finishes
// once nothing is left to put back.
QFuture<void> putBackBeforeQuit();
// Whether the target of the last paste has yet to fetch its text, for at most
// `kRestoreCap`: meanwhile nothing should ask it about its text or windows.
bool fetchAwaited();
// Calls `done` once the target of the last paste has fetched the text from
// where it went (the clipboard or the PRIMARY selection); never when another
// write comes first.
void whenFetched(std::function<void()> done);
// Writes `text` exactly as `paste` does, without keystroke or restore; a
// paste still waiting to put the user's clipboard back no longer does. One
// asked for while a paste keystroke waits for the user's keys comes after
// that paste.
void copy(const QString& text);
QFuture<KeySynth::Delivery> sendBackspaces(int count);

// How an application takes a paste: most from the clipboard on Ctrl+V, most
// terminal emulators from the clipboard on Ctrl+Shift+V, and the X terminals
// (xterm, the rxvt family), where Ctrl+Shift+V reaches the shell as a Ctrl+V,
// from the PRIMARY selection on Shift+Insert. A paste through the PRIMARY
// selection puts the user's selection back as it puts the clipboard back; a
// dictation kept on the clipboard is written there too.
enum class PasteRoad { ClipboardOnControlV, ClipboardOnControlShiftV, PrimaryOnShiftInsert };
PasteRoad pasteRoad(const QString& identifier);
// Whether the application with this identifier is a terminal emulator, where
// Ctrl+C and Ctrl+V are keys of the shell.
bool isTerminal(const QString& identifier);

} // namespace PasteService
