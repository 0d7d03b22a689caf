/*
 * Queues messages and flashes the oldest one on a later turn of the event loop. A check runs
 * whenever a message is added or the state reports a change in bubble mode or recording; it shows
 * a message only when the bubble is hidden and nothing records.
 */
#include "dictation/QuietFlash.h"

#include "dictation/FlashMessage.h"
#include "state/AppState.h"

#include <QTimer>

QuietFlash::QuietFlash(AppState& state, BubbleControl& bubble, QObject* parent)
    : QObject(parent), m_state(state), m_bubble(bubble) {
    connect(&m_state, &AppState::bubbleModeChanged, this, &QuietFlash::showWhenQuiet);
    connect(&m_state, &AppState::isRecordingChanged, this, &QuietFlash::showWhenQuiet);
}

void QuietFlash::show(const QString& message) {
    m_waiting << message;
    showWhenQuiet();
}

void QuietFlash::showWhenQuiet() {
    if (m_waiting.isEmpty())
        return;
    // Each deferred look shows at most one message. Flashing it changes the bubble mode, so the
    // next message waits until the bubble is hidden again.
    QTimer::singleShot(0, this, [this] {
        if (m_waiting.isEmpty() || m_state.isRecording() || m_state.bubbleMode() != BubbleMode::Hidden)
            return;
        flashMessage(m_state, &m_bubble, m_waiting.takeFirst(), kShown);
    });
}
