#pragma once

#include <QFuture>

// Synthesized keystrokes sent to the application that has the keyboard focus.
// A keystroke waits until the user holds no key down: while a hot key's key is
// down the desktop hands every key to the program that holds the hot key, and
// keys still held would be added to the keystroke (Ctrl+Alt+V for Ctrl+V). It
// waits a bounded time; keystrokes go out in the order they were asked for,
// and each one's future tells what became of it. GUI thread only.
class KeySynth {
public:
    // The paste keystroke: most applications paste the clipboard on Ctrl+V,
    // most terminal emulators on Ctrl+Shift+V, and the X terminals (xterm,
    // the rxvt family) the PRIMARY selection on Shift+Insert.
    enum class PasteChord { ControlV, ControlShiftV, ShiftInsert };

    // What became of a keystroke.
    enum class Delivery {
        // Posted to the focused application, with no key of the user's down.
        Sent,
        // Not posted: the user still held keys down when the wait ran out.
        KeysHeld,
        // Not posted: there is no display to post to.
        NoDisplay,
    };

    virtual ~KeySynth() = default;

    // Whether keystrokes can be posted at all (not under Wayland, not without a display).
    virtual bool canPost() = 0;
    virtual QFuture<Delivery> paste(PasteChord chord) = 0;
    virtual QFuture<Delivery> copy() = 0;
    virtual QFuture<Delivery> pressReturn() = 0;
    // Nothing to send for a count below 1: that is sent at once.
    virtual QFuture<Delivery> pressBackspace(int count) = 0;
    // One press and release of F15, a key no application acts on.
    virtual QFuture<Delivery> pressF15() = 0;
    // A keystroke of no keys: it waits its turn and for the user's keys like
    // the others and posts nothing, so `Sent` says the keys are up now. For
    // what must not happen while they are down.
    virtual QFuture<Delivery> keysUp() = 0;
};
