"""The end of a take's text. The model writes a stretch of sound that stops
where the speaker paused as a sentence that goes on, with a comma ("We drove
sixty miles to the lake,"; a single word as "Badger,"). Inside a take the
next stretch goes on from it; at the take's end nothing does, and the comma
is dropped: the take ends as a text said without a closing mark, which the
program's clean-up ends as it ends any such text."""

_OPEN_MARK = ","


def closed(sentences):
    """`sentences` (timed sentences of word tokens, the take's last word
    last) without the commas after the take's last word. A sentence or token
    changed is made anew as the kind it was; the others are kept."""
    sentences = list(sentences)
    while sentences:
        sentence = sentences.pop()
        tokens = list(sentence.tokens)
        while tokens and tokens[-1].text.rstrip().endswith(_OPEN_MARK):
            token = tokens.pop()
            text = token.text.rstrip().rstrip(_OPEN_MARK).rstrip()
            if text:
                tokens.append(type(token)(text, token.start, token.end))
        if tokens:
            sentences.append(sentence if tokens == list(sentence.tokens) else type(sentence)(tokens))
            break
    return sentences
