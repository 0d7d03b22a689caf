#pragma once

#include "platform/KeySynth.h"

#include <QList>
#include <QPair>
#include <QPromise>
#include <QStringList>

#include <memory>

// Records the keystrokes sent as short texts: "paste", "paste-terminal",
// "paste-primary" (Shift+Insert), "copy", "return", "backspace×N", "f15". A keystroke is sent at once, unless
// `userHoldsKeys` is set: then it waits, as it would for the user's keys to
// come up, until `letGo` sends the waiting ones or gives them up. A wait for
// the keys to come up (`keysUp`) waits the same way and records nothing.
class FakeKeySynth : public KeySynth {
public:
    bool canPost() override { return available; }
    QFuture<Delivery> paste(PasteChord chord) override {
        switch (chord) {
        case PasteChord::ControlShiftV:
            return send(QStringLiteral("paste-terminal"));
        case PasteChord::ShiftInsert:
            return send(QStringLiteral("paste-primary"));
        case PasteChord::ControlV:
            break;
        }
        return send(QStringLiteral("paste"));
    }
    QFuture<Delivery> copy() override { return send(QStringLiteral("copy")); }
    QFuture<Delivery> pressReturn() override { return send(QStringLiteral("return")); }
    QFuture<Delivery> pressBackspace(int count) override {
        if (count < 1)
            return QtFuture::makeReadyFuture(Delivery::Sent);
        return send(QStringLiteral("backspace×%1").arg(count));
    }
    QFuture<Delivery> pressF15() override { return send(QStringLiteral("f15")); }
    QFuture<Delivery> keysUp() override { return send(QString()); }

    // Ends the wait of every keystroke held back, in order, those asked for
    // meanwhile too: with `Sent` they go out, with `KeysHeld` they are given up.
    void letGo(Delivery delivery = Delivery::Sent) {
        while (!m_waiting.isEmpty())
            letGoFirst(delivery);
    }
    // Ends the wait of the first keystroke held back only.
    void letGoFirst(Delivery delivery = Delivery::Sent) {
        if (m_waiting.isEmpty())
            return;
        const auto [keystroke, waiting] = m_waiting.takeFirst();
        if (delivery == Delivery::Sent && !keystroke.isEmpty())
            posted << keystroke;
        waiting->addResult(delivery);
        waiting->finish();
    }

    bool available = true;
    bool userHoldsKeys = false;
    QStringList posted;

private:
    QFuture<Delivery> send(const QString& keystroke) {
        if (!userHoldsKeys) {
            if (!keystroke.isEmpty())
                posted << keystroke;
            return QtFuture::makeReadyFuture(Delivery::Sent);
        }
        auto waiting = std::make_shared<QPromise<Delivery>>();
        waiting->start();
        m_waiting.append({keystroke, waiting});
        return waiting->future();
    }

    QList<QPair<QString, std::shared_ptr<QPromise<Delivery>>>> m_waiting;
};
