#pragma once

#include "platform/KeySynth.h"

#include <QList>
#include <QPromise>
#include <QTimer>

#include <chrono>
#include <deque>
#include <functional>

class PostedKeystrokes;

// Keystrokes through the X server's XTest extension. A keystroke goes out
// once no key is down on the keyboard, as the server keeps it for every
// device; meanwhile the keyboard is looked at every few milliseconds, and a
// keystroke whose wait runs out is not sent. Each key event that goes out is
// noted in `posted` (when given), so that the key watch knows it for the
// program's own. Keystrokes still waiting when this object ends are dropped,
// their futures canceled. GUI thread only.
class XTestKeySynth : public KeySynth {
public:
    // How long a keystroke waits for the user's keys to come up: longer than
    // anyone lingers on a hot key, short of a key that stays down for good.
    static constexpr std::chrono::milliseconds kHeldKeysWait{5000};
    // How often the keyboard is looked at meanwhile.
    static constexpr std::chrono::milliseconds kHeldKeysLook{10};

    // `posted`, when given, must outlive this object.
    explicit XTestKeySynth(PostedKeystrokes* posted = nullptr, std::chrono::milliseconds heldKeysWait = kHeldKeysWait);

    bool canPost() override;
    QFuture<Delivery> paste(PasteChord chord) override;
    QFuture<Delivery> copy() override;
    QFuture<Delivery> pressReturn() override;
    QFuture<Delivery> pressBackspace(int count) override;
    // Keyboard maps often give the F15 key another symbol (Xvfb's says
    // XF86Launch6); the key then says F15 for the length of the press.
    QFuture<Delivery> pressF15() override;
    QFuture<Delivery> keysUp() override;

private:
    // A keystroke waiting for the keyboard: what posts it, and until when it waits.
    struct Waiting {
        std::function<void()> post;
        std::chrono::steady_clock::time_point until;
        QPromise<Delivery> delivery;
    };

    // Queues `keystroke` behind the others and sends what can go now.
    QFuture<Delivery> send(std::function<void()> keystroke);
    // Sends the waiting keystrokes in order while no key is down, and ends
    // the waits that ran out; looks again later while some still wait.
    void sendWhatWaits();
    void post(unsigned int keyCode, bool down);
    void chord(const QList<unsigned long>& modifiers, unsigned long key, int times = 1);
    void chordOnCode(const QList<unsigned long>& modifiers, unsigned int keyCode, int times = 1);
    void postF15();

    PostedKeystrokes* m_posted;
    std::chrono::milliseconds m_heldKeysWait;
    std::deque<Waiting> m_waiting;
    // Set while sendWhatWaits runs: a keystroke asked for by what a delivery
    // calls joins the queue that run is going through.
    bool m_sending = false;
    QTimer m_look;
};
