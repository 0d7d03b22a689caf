/*
 * Queues keystrokes as closures and sends them through XTest only while the server reports no key
 * down, resolving each with a promise whose future goes back to the caller. `send` appends to a
 * deque and calls `sendWhatWaits` at once, unless a run is under way or the timer is polling.
 * `sendWhatWaits` delivers from the front in order, stops at the first keystroke that must still
 * wait, and keeps the timer going until the queue is empty. Each public press wraps `chord`, which
 * maps keysyms to keycodes and calls `post`; `post` notes each event in `m_posted` before faking
 * it. `postF15` briefly remaps a key when no keycode carries F15.
 */
#include "platform/linux/XTestKeySynth.h"

#include "platform/linux/PostedKeystrokes.h"
#include "platform/linux/StoredKeyCodes.h"
#include "platform/linux/X11Connection.h"

#include <QScopedValueRollback>

#include <algorithm>
#include <iterator>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

// Whether any key is down, from whatever device: the server's record of the
// keyboard, which a key's repeats and the desktop's grabs follow.
bool anyKeyDown(Display* display) {
    // XQueryKeymap fills 32 bytes with one bit per keycode from 0 to 255, so any nonzero byte
    // means some key is down.
    char keys[32] = {};
    XQueryKeymap(display, keys);
    return std::any_of(std::begin(keys), std::end(keys), [](char bits) { return bits != 0; });
}

// The stored code of the F15 key.
constexpr quint32 kF15 = 113;

} // namespace

XTestKeySynth::XTestKeySynth(PostedKeystrokes* posted, std::chrono::milliseconds heldKeysWait)
    : m_posted(posted), m_heldKeysWait(heldKeysWait) {
    // The timer repeats, so while keystrokes wait the keyboard is checked every kHeldKeysLook;
    // sendWhatWaits alone starts and stops it.
    m_look.setInterval(kHeldKeysLook);
    QObject::connect(&m_look, &QTimer::timeout, [this] { sendWhatWaits(); });
}

QFuture<KeySynth::Delivery> XTestKeySynth::send(std::function<void()> keystroke) {
    // Without a display nothing is queued, and the returned future is already resolved with
    // NoDisplay.
    if (!X11Connection::display())
        return QtFuture::makeReadyFuture(Delivery::NoDisplay);
    // The deadline is fixed when the keystroke is queued, not when it reaches the front: with a
    // 5000 ms wait, a keystroke queued at t gives up at t+5000 however long those ahead took.
    m_waiting.push_back({std::move(keystroke), std::chrono::steady_clock::now() + m_heldKeysWait, {}});
    Waiting& queued = m_waiting.back();
    queued.delivery.start();
    QFuture<Delivery> delivery = queued.delivery.future();
    // A running loop or a polling timer will reach the new entry anyway, so sending only otherwise
    // keeps the queue's order.
    if (!m_sending && !m_look.isActive())
        sendWhatWaits();
    return delivery;
}

void XTestKeySynth::sendWhatWaits() {
    // The rollback restores m_sending on every way out of the loop, the break included.
    const QScopedValueRollback<bool> sending(m_sending, true);
    Display* display = X11Connection::display();
    while (!m_waiting.empty()) {
        Delivery delivery = Delivery::Sent;
        if (!anyKeyDown(display))
            m_waiting.front().post();
        else if (std::chrono::steady_clock::now() >= m_waiting.front().until)
            delivery = Delivery::KeysHeld;
        else
            break;
        // The entry is popped before its result is set, so a continuation that calls send finds
        // m_sending set and its keystroke is taken up by this same loop.
        QPromise<Delivery> done = std::move(m_waiting.front().delivery);
        m_waiting.pop_front();
        // What waits on it may ask for the next keystroke at once.
        done.addResult(delivery);
        done.finish();
    }
    // The timer is started only when it is idle, because restarting it would push its next check
    // back by a whole interval.
    if (m_waiting.empty())
        m_look.stop();
    else if (!m_look.isActive())
        m_look.start();
}

void XTestKeySynth::post(unsigned int keyCode, bool down) {
    // A keycode of 0 means XKeysymToKeycode found no key for the symbol, so that one event is
    // dropped.
    if (keyCode == 0)
        return;
    if (m_posted)
        m_posted->note(keyCode, down);
    XTestFakeKeyEvent(X11Connection::display(), keyCode, down ? True : False, CurrentTime);
}

// Presses `modifiers` and `key`, and releases them in reverse order.
void XTestKeySynth::chord(const QList<unsigned long>& modifiers, unsigned long key, int times) {
    // A key symbol with no keycode sends nothing at all, not even the modifiers.
    const KeyCode keyCode = XKeysymToKeycode(X11Connection::display(), key);
    if (keyCode != 0)
        chordOnCode(modifiers, keyCode, times);
}

void XTestKeySynth::chordOnCode(const QList<unsigned long>& modifiers, unsigned int keyCode, int times) {
    Display* display = X11Connection::display();
    QList<KeyCode> codes;
    for (KeySym modifier : modifiers)
        codes << XKeysymToKeycode(display, modifier);
    for (KeyCode code : codes)
        post(code, true);
    // With times 3 (three Backspaces), each key goes down and up three times while the modifiers
    // stay down.
    for (int i = 0; i < times; ++i) {
        post(keyCode, true);
        post(keyCode, false);
    }
    for (auto it = codes.crbegin(); it != codes.crend(); ++it)
        post(*it, false);
    XFlush(display);
}

// The extension's event, error and version numbers are not used; only whether it is present
// matters.
bool XTestKeySynth::canPost() {
    Display* display = X11Connection::display();
    int event = 0, error = 0, major = 0, minor = 0;
    return display && XTestQueryExtension(display, &event, &error, &major, &minor);
}

QFuture<KeySynth::Delivery> XTestKeySynth::paste(PasteChord which) {
    switch (which) {
    case PasteChord::ControlShiftV:
        return send([this] { chord({XK_Control_L, XK_Shift_L}, XK_v); });
    case PasteChord::ShiftInsert:
        return send([this] { chord({XK_Shift_L}, XK_Insert); });
    case PasteChord::ControlV:
        // ControlV breaks out of the switch to the Control+V chord below it, which serves any
        // other value as well.
        break;
    }
    return send([this] { chord({XK_Control_L}, XK_v); });
}

QFuture<KeySynth::Delivery> XTestKeySynth::copy() {
    return send([this] { chord({XK_Control_L}, XK_c); });
}

QFuture<KeySynth::Delivery> XTestKeySynth::pressReturn() {
    return send([this] { chord({}, XK_Return); });
}

QFuture<KeySynth::Delivery> XTestKeySynth::pressBackspace(int count) {
    // A count below 1 resolves as Sent at once, without queueing or waiting for the keyboard.
    if (count < 1)
        return QtFuture::makeReadyFuture(Delivery::Sent);
    return send([this, count] { chord({}, XK_BackSpace, count); });
}

QFuture<KeySynth::Delivery> XTestKeySynth::keysUp() {
    // The empty keystroke resolves Sent once no key is down, or KeysHeld when the wait runs out,
    // so callers can wait for the keyboard to clear.
    return send([] {});
}

QFuture<KeySynth::Delivery> XTestKeySynth::pressF15() {
    return send([this] { postF15(); });
}

void XTestKeySynth::postF15() {
    // F15 stands in for a key the user pressed: the key watch must not take it for ours.
    const QScopedValueRollback<PostedKeystrokes*> unmarked(m_posted, nullptr);
    Display* display = X11Connection::display();
    if (const KeyCode mapped = XKeysymToKeycode(display, XK_F15); mapped != 0) {
        chordOnCode({}, mapped);
        return;
    }
    const std::optional<quint32> key = StoredKeyCodes::toX11(kF15);
    if (!key)
        return;
    const KeyCode code = KeyCode(*key);
    int perKey = 0;
    // perKey receives how many symbols each keycode holds; the restore below needs that width to
    // put every saved symbol back.
    KeySym* saved = XGetKeyboardMapping(display, code, 1, &perKey);
    if (!saved)
        return;
    // The server handles these in order, and every application reads the
    // mapping changes in order with the key events between them.
    KeySym f15 = XK_F15;
    // For the press, the key carries the single symbol F15.
    XChangeKeyboardMapping(display, code, 1, &f15, 1);
    chordOnCode({}, code);
    XChangeKeyboardMapping(display, code, perKey, saved, 1);
    // The array returned by XGetKeyboardMapping is released with XFree.
    XFree(saved);
    XFlush(display);
}
