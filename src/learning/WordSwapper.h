#pragma once

#include "dictation/DictationPeers.h"
#include "dictation/LastInsertion.h"
#include "dictation/WordSwapTaker.h"
#include "insertion/PasteService.h"
#include "state/AppState.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Did-you-mean offers for the words of an inserted text that sound like one of
// the user's own words, and the taking of one. Keeps no state of its own: the
// offers live in `AppState::wordSwaps` until one is taken. GUI thread.
class WordSwapper : public WordSwapFinder, public WordSwapTaker {
public:
    using WordList = std::function<QStringList()>;

    inline static constexpr double kThreshold = 0.6;

    // `words` gives the user's words anew at each search; by default the
    // dictionary's canonical words merged with the user's own names.
    explicit WordSwapper(AppState& state, WordList words = {});

    QList<AppState::WordSwap> findSwaps(const QString& text) override;
    // `text` with the swap's word replaced by `option`; nothing when the word no
    // longer stands at the swap's place.
    static std::optional<QString> applied(const AppState::WordSwap& swap, const QString& option, const QString& text);
    // Replaces the word in the published text and clears the offers. When the
    // target is still in front, keys can be posted and the text before the caret
    // (where it can be read) still ends with the inserted text, the insertion is
    // deleted and, once the Backspaces have gone out, the new text pasted in its
    // place, fitted as the insertion was. The last insertion is the new text
    // once its paste has gone out, and empty when the Backspaces went without
    // it; a paste given up for keys held down leaves the new text on the
    // clipboard and says so in the bubble.
    void take(const AppState::WordSwap& swap, const QString& option) override;
    // What the last dictation typed, which a swap retypes; without it the
    // published text is taken for it. Must outlive the swapper.
    void setLastInsertion(LastInsertion* insertion) { m_insertion = insertion; }
    // Where a retyping left on the clipboard is told. Must outlive the swapper.
    void setBubble(BubbleControl* bubble) { m_bubble = bubble; }

private:
    bool targetInFront() const;
    static bool caretStillAfter(const QString& inserted);
    // The insertion `typed` was deleted and `retyped` pasted in its place, or
    // its paste was given up.
    void afterRetyping(const QString& typed, const QString& retyped, PasteService::Outcome pasted);

    AppState& m_state;
    WordList m_words;
    LastInsertion* m_insertion = nullptr;
    BubbleControl* m_bubble = nullptr;
    // What the waits for the keystrokes run in: they end with the swapper.
    QObject m_pastes;
};
