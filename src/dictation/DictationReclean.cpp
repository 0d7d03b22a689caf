/*
 * Cleans the last inserted dictation again and, when the caret still sits right after it, selects
 * that text and pastes the cleaned version over it; otherwise the cleaned text goes to the
 * clipboard. The work is a chain of futures on the GUI thread: clean, compare, select, paste, wait
 * for the target to take the paste, then update the remembered insertion. The cleanup state in
 * AppState gates the start, since only Idle begins one, and reports the end as Idle, Done or
 * Copied. fittedAsInserted and replacedBy keep the remembered text, range and caret end in step
 * with the field.
 */
#include "dictation/DictationController.h"

#include "cleanup/CleanupEngine.h"
#include "insertion/PasteService.h"
#include "state/AppState.h"
#include "support/Text.h"

#include <QPromise>

using namespace std::chrono_literals;

namespace {

// A short wait after the paste, before waiting for the target to fetch it.
constexpr auto kSettleAfterReclean = 130ms;
// Scheduled when the re-clean begins, so the bubble has a hide due even if no later step schedules
// its own.
constexpr auto kRecleanShownAtMost = 20s;
constexpr auto kRecleanUnchangedShown = 2500ms;
constexpr auto kRecleanDoneShown = 3s;

} // namespace

// Nothing is re-cleaned when nothing was inserted, or while a clean-up is already in progress, so
// two re-cleans never overlap.
QFuture<void> DictationController::cleanupLastInsert(std::optional<int> expectedGeneration) {
    if (m_insertedText.isEmpty() || m_state.cleanupState() != AppState::CleanupState::Idle)
        return QtFuture::makeReadyFuture();
    m_state.setCleanupState(AppState::CleanupState::Cleaning);
    scheduleBubbleHide(kRecleanShownAtMost);

    const bool aggressive = m_activeMode.cleanLevel == CleanLevel::Aggressive;
    // This passes an empty instruction and no number style; the final true allows inferred lists.
    return m_services.cleanup.clean(m_insertedText, aggressive, QString(), std::nullopt, true)
        .then(this,
              [this, expectedGeneration](const CleanupEngine::Result& outcome) {
                  const QString cleaned = outcome.text;
                  // A newer take or an empty result leaves the field as it is and only returns the
                  // state to Idle.
                  if ((expectedGeneration && *expectedGeneration != m_generation) || cleaned.isEmpty()) {
                      m_state.setCleanupState(AppState::CleanupState::Idle);
                      return QtFuture::makeReadyFuture();
                  }
                  // In the field the clean text joins what precedes it as the dictation did.
                  const QString fitted = fittedAsInserted(cleaned);
                  // The comparison uses the fitted form because m_insertedText holds the text as
                  // it was fitted into the field; equal means there is nothing to replace.
                  if (fitted == m_insertedText) {
                      m_state.setFinalText(cleaned);
                      m_state.setCleanupState(AppState::CleanupState::Done);
                      scheduleBubbleHide(kRecleanUnchangedShown);
                      return QtFuture::makeReadyFuture();
                  }
                  const std::optional<AXText::Range> selection = AXText::selectedRange();
                  // The caret must be a collapsed selection exactly at the end of the insertion:
                  // for location 10 and length 5, the selection must be at 15 with length 0.
                  const bool caretAfterInsertion =
                      m_insertedRange && selection && selection->length == 0
                      && selection->location == m_insertedRange->location + m_insertedRange->length;
                  // The short-circuit means m_insertedRange is read only when caretAfterInsertion
                  // holds, which requires it to be set.
                  if (!caretAfterInsertion
                      || !AXText::setSelectedRange(m_insertedRange->location, m_insertedRange->length)) {
                      PasteService::copy(cleaned);
                      m_state.setFinalText(cleaned);
                      m_state.setCleanupState(AppState::CleanupState::Copied);
                      scheduleBubbleHide(kRecleanDoneShown);
                      return QtFuture::makeReadyFuture();
                  }
                  // A dictation started during the waits below resets the remembered
                  // range, so where the new text goes is taken now.
                  const qint64 location = m_insertedRange->location;
                  const int take = m_generation;
                  return PasteService::paste(fitted)
                      .then(this,
                            [this, cleaned, fitted, location, take](PasteService::Outcome pasted) {
                                if (pasted == PasteService::Outcome::NotTaken) {
                                    // The field still holds the dictation as it was.
                                    m_state.setCleanupState(AppState::CleanupState::Idle);
                                    return QtFuture::makeReadyFuture();
                                }
                                if (pasted == PasteService::Outcome::LeftOnClipboard) {
                                    m_state.setFinalText(cleaned);
                                    m_state.setCleanupState(AppState::CleanupState::Copied);
                                    scheduleBubbleHide(kRecleanDoneShown);
                                    return QtFuture::makeReadyFuture();
                                }
                                // The promise turns the callback of whenPasteTaken into a future
                                // that the next step can wait on.
                                auto taken = std::make_shared<QPromise<void>>();
                                taken->start();
                                m_delay(kSettleAfterReclean).then(this, [this, taken] {
                                    whenPasteTaken([taken] { taken->finish(); });
                                });
                                return taken->future().then(this, [this, cleaned, fitted, location, take] {
                                    // The caret moves to the end of the pasted text even for an
                                    // older take, since the field did change.
                                    AXText::setSelectedRange(location + fitted.size(), 0);
                                    if (take != m_generation)
                                        return; // the newer take owns the card and the remembered insertion
                                    m_insertedText = fitted;
                                    m_insertedRange = AXText::Range{location, fitted.size()};
                                    m_lastCaretEnd = location + fitted.size();
                                    m_state.setFinalText(cleaned);
                                    m_state.setCleanupState(AppState::CleanupState::Done);
                                    scheduleBubbleHide(kRecleanDoneShown);
                                });
                            })
                      .unwrap();
              })
        .unwrap();
}

QString DictationController::fittedAsInserted(const QString& text) const {
    // Without a fit, the last text was only copied, so the text is returned unchanged.
    return m_insertedFit ? m_insertedFit->applied(text) : text;
}

// Follows a replacement of the inserted text: the range keeps its location and takes the new
// length. For location 10 and a 7-unit text, the length becomes 7 and a known caret end becomes
// 17.
void DictationController::replacedBy(const QString& text) {
    m_insertedText = text;
    if (!m_insertedRange)
        return;
    m_insertedRange->length = text.size();
    if (m_lastCaretEnd)
        m_lastCaretEnd = m_insertedRange->location + text.size();
}

// ---- Bubble, messages and trace -------------------------------------------------------
