"""How the recogniser tells that its decoder is repeating itself, or gave up
on what it heard.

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

A speaker may say a sentence twice, though, and a window that ends in the
speaker's pause holds the end of what was said: there the decoder is not
driven to invent, and a run or a phrase is a loop only once it is written a
third time (`SAID_TWICE`). Only a window cut while the sound goes on (a
preview's open end) is judged by the second copy.

On the recorded speech the benchmarks use, no decode repeats a run longer
than two pieces, compresses better than 1.3 times or writes more than nine
pieces a sounding second. The text before the loop is what came before the
later copy of the repeated run.

The other way a decode goes astray: over a window of running speech that
opens inside a phrase, the decoder may write a piece or two and end ("2." for
seven seconds of words). A decode that ends with fewer pieces than one for
every `SECONDS_PER_PIECE_AT_LEAST` of its sounding time, once that time is
`SPARSE_FROM_SECONDS` or more, is taken as lost as a loop is (speech comes to
three or four pieces a second)."""

import re
import zlib

WORD_START = "\u2581"
# Pieces each copy of a repeated run must hold for the run to be a loop.
REPEATED_PIECES = 10
# Words each copy of a phrase that ends a text twice must hold.
REPEATED_WORDS = 3
# The copies of a run or a phrase that make a loop: in a window cut while the
# sound goes on, and in one that ends in the speaker's pause, where speech may
# hold a phrase said twice.
CUT_IN_SOUND = 2
SAID_TWICE = 3
# Text shorter than this is not judged by how it compresses: the compressor's
# own overhead dominates.
COMPRESSED_FROM_BYTES = 64
# Written text over its compressed size, for each copy of a phrase that makes
# a loop (a phrase written twice compresses about two times).
COMPRESSION_RATIO_PER_COPY = 1.0
# Pieces a stretch may be written with: far more than speech holds (spelled
# letters and digits, the densest, come to about four a second).
PIECES_PER_SOUNDING_SECOND = 15
PIECES_AT_LEAST = 24
# Sounding time a decode must write at least one piece for, and the sounding
# time from which a decode is judged by it.
SECONDS_PER_PIECE_AT_LEAST = 1.0
SPARSE_FROM_SECONDS = 3.0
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


def fewest_pieces(sounding_seconds):
    """The fewest pieces that `sounding_seconds` of speech are written with."""
    if sounding_seconds < SPARSE_FROM_SECONDS:
        return 0
    return int(sounding_seconds / SECONDS_PER_PIECE_AT_LEAST)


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
    repeating itself (or, once it ended, wrote fewer than `fewest` pieces),
    else None. A run or a phrase is a loop once written `copies` times."""

    def __init__(self, limit, copies=CUT_IN_SOUND, fewest=0):
        self._limit = limit
        self._fewest = fewest
        self._copies = copies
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
        # The earlier copies of the run that the last pieces write again: how
        # long each is and how far back it ends.
        last = len(self._pieces) - 1
        copies = [(run, last - end) for end, run in enumerate(matched) if run >= REPEATED_PIECES]
        if len(copies) >= self._copies - 1:
            # The pieces repeat with the period of the longest copy: kept are
            # the copies before the one that makes the loop.
            longest, period = max(copies)
            kept = len(self._pieces) - longest + (self._copies - 2) * period
            return Loop(kept, "a run of %d pieces written again" % longest)
        if len(self._text.encode("utf-8")) >= COMPRESSED_FROM_BYTES:
            ratio = self._compression()
            if ratio > COMPRESSION_RATIO_PER_COPY * self._copies:
                return Loop(self._before_last_copy(), "the text compresses %.1f times" % ratio)
        if len(self._pieces) >= self._limit:
            return Loop(self._before_last_copy(), "%d pieces, more than the sound holds" % len(self._pieces))
        return None

    def ended(self):
        """A Loop when the text ends in a phrase written `copies` times in a
        row (the text before the last copy is kept), or holds fewer pieces
        than the sound does (all of it is kept)."""
        if len(self._pieces) < self._fewest:
            return Loop(len(self._pieces), "%d pieces, fewer than the sound holds" % len(self._pieces))
        words = [(match.start(), match.group().lower()) for match in _WORD.finditer(self._text)]
        said = [word for _, word in words]
        for period in range(REPEATED_WORDS, len(said)):
            repeated = 0
            while repeated < len(said) - period and said[-1 - repeated] == said[-1 - repeated - period]:
                repeated += 1
            # The two copies may differ in the word that joins them ("X, and X"),
            # which then opens the later copy.
            if repeated >= max(REPEATED_WORDS, (self._copies - 1) * period - 1):
                start = words[len(said) - max(repeated - (self._copies - 2) * period, period)][0]
                kept = max(index for index, offset in enumerate(self._starts) if offset <= start)
                return Loop(kept, "a phrase of %d words written twice" % period)
        return None

    def _compression(self):
        raw = self._text.encode("utf-8")
        return len(raw) / float(len(zlib.compress(raw, 9)))

    def _before_last_copy(self):
        """How many pieces come before the first run of half a loop's length
        that the pieces before it hold `copies` - 1 times; all of them when
        none does."""
        size = REPEATED_PIECES // 2
        seen = {}
        for start in range(len(self._pieces) - size + 1):
            run = tuple(self._pieces[start: start + size])
            if seen.get(run, 0) >= self._copies - 1:
                return start
            seen[run] = seen.get(run, 0) + 1
        return len(self._pieces)
