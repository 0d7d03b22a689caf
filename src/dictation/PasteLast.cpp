/*
 * Pastes the newest history text again and reports the outcome as a flash message. run takes one
 * path: retry a kept take, report an empty history, copy when pasting is not allowed, or paste and
 * flash once PasteService reports its outcome. flash wraps flashMessage and, when there is no
 * bubble, schedules its own take-down.
 */
#include "dictation/PasteLast.h"

#include "dictation/BubblePanel.h"
#include "dictation/FlashMessage.h"
#include "insertion/InsertionAccess.h"
#include "insertion/PasteService.h"
#include "platform/Wording.h"
#include "state/AppState.h"
#include "stores/HistoryStore.h"

#include <QCoreApplication>
#include <QPointer>

namespace PasteLast {

namespace {

constexpr std::chrono::milliseconds kFlashShown = BubblePanel::kFlashShown;

void flash(AppState& state, BubbleControl* bubble, const QString& message) {
    flashMessage(state, bubble, message, kFlashShown);
    if (bubble)
        return;
    // Without a bubble the state alone shows the message; take it down unless
    // something else has been shown since.
    QPointer<AppState> guarded(&state);
    // The QPointer turns a destroyed state into a no-op. A later flash with the same text would
    // also match and be taken down by this timer.
    PasteService::schedule(kFlashShown, [guarded, message] {
        if (guarded && guarded->bubbleMode() == BubbleMode::Flash && guarded->flashMessage() == message)
            guarded->setBubbleMode(BubbleMode::Hidden);
    });
}

} // namespace

std::optional<QString> text(const HistoryStore& history) {
    // Whitespace-only text counts as nothing, but the text returned is the untrimmed original.
    if (history.entries().isEmpty() || history.entries().first().text.trimmed().isEmpty())
        return std::nullopt;
    return history.entries().first().text;
}

void run(const HistoryStore& history, AppState& state, BubbleControl* bubble,
         const std::function<void()>& retryKeptTake) {
    // The kept-take check comes first, so a failed take newer than any text is retried even when
    // history has text. Without a callback it falls through to the last text.
    if (retryKeptTake && history.keptTakeIsNewest()) {
        retryKeptTake();
        return;
    }
    const std::optional<QString> last = text(history);
    if (!last) {
        flash(state, bubble, QCoreApplication::translate("PasteLast", "Nothing dictated yet."));
        return;
    }
    if (!InsertionAccess::canPaste()) {
        PasteService::copy(*last);
        flash(
            state, bubble,
            Wording::of(QCoreApplication::translate("PasteLast", "Copied. Grant Accessibility to paste it for you.")));
        return;
    }
    // Told once the keystroke has gone, or could not go for keys held down.
    PasteService::paste(*last).then(&state, [&state, bubble](PasteService::Outcome outcome) {
        switch (outcome) {
        case PasteService::Outcome::LeftOnClipboard:
            flash(state, bubble, InsertionAccess::keysHeld());
            return;
        case PasteService::Outcome::NotTaken:
            flash(state, bubble, InsertionAccess::clipboardKept());
            return;
        // Pasted and Nothing both fall through to the success message below.
        case PasteService::Outcome::Pasted:
        case PasteService::Outcome::Nothing:
            break;
        }
        flash(state, bubble, QCoreApplication::translate("PasteLast", "Pasted your last dictation."));
    });
}

} // namespace PasteLast
