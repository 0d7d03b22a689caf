"""The texts of a take's stretches joined into the take's text. The model
writes every stretch as a whole: it opens it with a capital, and a sentence
that ends where its window ends often gets a comma or no mark at all ("...is
to be ill-disposed," then "Had he married..."). Where the speaker paused for
a sentence's end between two stretches and the next one opens with a capital,
the first one ends with a full stop."""

import re

# A pause between two stretches' speech this long ends a sentence; the gaps
# between the words of one are far shorter.
SENTENCE_PAUSE_SECONDS = 0.5
_ENDS_SENTENCE = re.compile(r"[.!?][\"')\]]*$")
_OPEN_END = re.compile(r"[,;:]$")


def _ended(text):
    """`text` ending with a full stop in place of its trailing comma, semicolon
    or colon, or after its last word; as it was when a sentence mark or a
    dash ends it."""
    if _ENDS_SENTENCE.search(text):
        return text
    if _OPEN_END.search(text):
        return text[:-1] + "."
    if text[-1:].isalnum():
        return text + "."
    return text


def joined(texts):
    """`texts`, (text, (first, last)) of each stretch in order, the seconds of
    its speech, without those that hold no text, a stretch that ends a
    sentence ending with its mark."""
    kept = [(text.strip(), span) for text, span in texts if text.strip()]
    out = []
    for index, (text, span) in enumerate(kept):
        if index + 1 < len(kept):
            following, (begins, _) = kept[index + 1]
            if following[0].isupper() and begins - span[1] >= SENTENCE_PAUSE_SECONDS:
                text = _ended(text)
        out.append((text, span))
    return out
