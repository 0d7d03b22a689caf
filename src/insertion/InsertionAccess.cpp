/*
 * Answers whether the current platform can post the paste keystroke and read text around the
 * caret, asks for the reading permission, and supplies the translated messages shown for these
 * outcomes. Each check looks up the platform's service afresh on every call.
 */
#include "insertion/InsertionAccess.h"

#include "platform/Accessibility.h"
#include "platform/KeySynth.h"
#include "platform/Platform.h"

#include <QCoreApplication>

namespace InsertionAccess {

bool canPaste() {
    KeySynth* keys = Platform::current().keySynth;
    // A platform without a key synthesiser cannot paste.
    return keys && keys->canPost();
}

bool canReadAroundCaret() {
    Accessibility* accessibility = Platform::current().accessibility;
    // With no accessibility service there is nothing to grant, so the answer is true.
    return !accessibility || accessibility->isTrusted();
}

void askToReadAroundCaret(std::function<void(bool on)> answered) {
    Accessibility* accessibility = Platform::current().accessibility;
    // Without a service the answer is false at once, and only when a callback was given.
    if (!accessibility) {
        if (answered)
            answered(false);
        return;
    }
    accessibility->requestTrust(std::move(answered));
}

QString readingTurnedOn() {
    return QCoreApplication::translate("InsertionAccess",
                                       "Accessibility is now on, so Quorvane can read the text at the cursor.");
}

QString readingRefused() {
    return QCoreApplication::translate("InsertionAccess",
                                       "Accessibility could not be turned on for this session, so Quorvane cannot read "
                                       "the text at the cursor. Dictation still types your words.");
}

QString keysHeld() {
    return QCoreApplication::translate("InsertionAccess",
                                       "Copied, not pasted: keys were still held down. Paste it with Ctrl+V.");
}

QString clipboardKept() {
    return QCoreApplication::translate("InsertionAccess",
                                       "Not pasted: another application had just copied. Try Paste Last again.");
}

} // namespace InsertionAccess
