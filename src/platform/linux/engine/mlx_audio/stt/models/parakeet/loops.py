"""How the recogniser tells that its decoder is repeating itself.

A decoder that does not hear the end of what was said (a stretch cut inside a
word, as a live preview's open end is) may not write the end of the text: it
goes on with a digit, a number's groups or a phrase it wrote already, again
and again, or ends after writing a phrase twice. Speech holds none of this, so
a decode is taken as looping when, as it goes on,

- a run of pieces it just wrote repeats pieces it wrote before, each copy
  `REPEATED_PIECES` pieces long or more (a piece written eleven times in a
  row, a number's thousands four times, a phrase of ten pieces twice);
- its text compresses far better than speech does (a loop that changes a
  little at each turn: "1. ... 2. ... 3. ...");
- it wrote more pieces than the sounding time of its stretch can hold;

or when, once it ended, its text ends in a phrase of `REPEATED_WORDS` words or
more written twice in a row (possibly with a word between the two copies).

On the recorded speech the benchmarks use, no decode repeats a run longer
than two pieces, compresses better than 1.3 times or writes more than nine
pieces a sounding second. The text before the loop is what came before the
later copy of the repeated run."""

import re
import zlib

WORD_START = "\u2581"
# Pieces each copy of a repeated run must hold for the run to be a loop.
REPEATED_PIECES = 10
# Words each copy of a phrase that ends a text twice must hold.
REPEATED_WORDS = 3
# Text shorter than this is not judged by how it compresses: the compressor's
# own overhead dominates.
COMPRESSED_FROM_BYTES = 64
# Written text over its compressed size.
COMPRESSION_RATIO = 2.0
# Pieces a stretch may be written with: far more than speech holds (spelled
# letters and digits, the densest, come to about four a second).
PIECES_PER_SOUNDING_SECOND = 15
PIECES_AT_LEAST = 24
_WORD = re.compile(r"[^\W_]+(?:'[^\W_]+)*")


class Loop:
    """Where a decode was found repeating itself: the first `kept` pieces came
    before the loop; `reason` says which measure found it."""

    def __init__(self, kept, reason):
        self.kept = kept
        self.reason = reason

    def __repr__(self):
        return "Loop(kept=%d, %s)" % (self.kept, self.reason)


def piece_limit(sounding_seconds):
    """The most pieces that `sounding_seconds` of speech are written with."""
    return max(PIECES_AT_LEAST, int(PIECES_PER_SOUNDING_SECOND * sounding_seconds))


def repeats_itself(pieces):
    """Whether `pieces` end in a run of `REPEATED_PIECES` that they hold
    earlier too (ending sooner)."""
    size = REPEATED_PIECES
    if len(pieces) <= size:
        return False
    tail = list(pieces[-size:])
    return any(pieces[end] == tail[-1] and list(pieces[end - size + 1: end + 1]) == tail
               for end in range(size - 1, len(pieces) - 1))


class LoopGuard:
    """Watches the pieces of one decode as they are written: `add` takes the
    next piece (its id and its text in the vocabulary) and `ended` is asked
    once the decode wrote the end; each answers a Loop when the decode is
    repeating itself, else None."""

    def __init__(self, limit):
        self._limit = limit
        self._pieces = []
        self._text = ""
        # Where each piece's text starts in the text.
        self._starts = []
        # For every piece before the last, the length of the run of pieces
        # that ends at it and matches the run that ends at the last piece.
        self._matched = []

    def add(self, piece, text):
        shifted = [0] + self._matched[:-1] if self._matched else []
        matched = [run + 1 if earlier == piece else 0 for earlier, run in zip(self._pieces, shifted)]
        self._pieces.append(piece)
        self._matched = matched + [0]
        self._starts.append(len(self._text))
        self._text += text.replace(WORD_START, " ")
        longest = max(matched, default=0)
        if longest >= REPEATED_PIECES:
            return Loop(len(self._pieces) - longest, "a run of %d pieces written again" % longest)
        if len(self._text.encode("utf-8")) >= COMPRESSED_FROM_BYTES:
            ratio = self._compression()
            if ratio > COMPRESSION_RATIO:
                return Loop(self._before_second_copy(), "the text compresses %.1f times" % ratio)
        if len(self._pieces) >= self._limit:
            return Loop(self._before_second_copy(), "%d pieces, more than the sound holds" % len(self._pieces))
        return None

    def ended(self):
        """A Loop when the text ends in a phrase written twice in a row."""
        words = [(match.start(), match.group().lower()) for match in _WORD.finditer(self._text)]
        said = [word for _, word in words]
        for period in range(REPEATED_WORDS, len(said)):
            repeated = 0
            while repeated < len(said) - period and said[-1 - repeated] == said[-1 - repeated - period]:
                repeated += 1
            # The two copies may differ in the word that joins them ("X, and X"),
            # which then opens the later copy.
            if repeated >= max(REPEATED_WORDS, period - 1):
                start = words[len(said) - max(repeated, period)][0]
                kept = max(index for index, offset in enumerate(self._starts) if offset <= start)
                return Loop(kept, "a phrase of %d words written twice" % period)
        return None

    def _compression(self):
        raw = self._text.encode("utf-8")
        return len(raw) / float(len(zlib.compress(raw, 9)))

    def _before_second_copy(self):
        """How many pieces come before the first run of half a loop's length
        that repeats an earlier one; all of them when none does."""
        size = REPEATED_PIECES // 2
        seen = set()
        for start in range(len(self._pieces) - size + 1):
            run = tuple(self._pieces[start: start + size])
            if run in seen:
                return start
            seen.add(run)
        return len(self._pieces)
