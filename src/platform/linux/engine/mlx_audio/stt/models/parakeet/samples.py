"""A take's samples as its upload holds them, and what tells one take's start
from another's.

A dictation sends its take again and again as it grows, and ten minutes of
it are 19 MB of 16-bit samples, 38 MB as floats. The recogniser reads a take
a few seconds at a time (the sound new since the last request, the window of
a stretch), so a take of 16-bit samples is kept as they came and each piece
read is made floats then; audio of another form is made floats (at 16 kHz)
once, as it always was.

Whether a take begins with another (the take measured last, a preview still
under way) is told by digests, so that nothing of an earlier take but its
digests is kept to recognise it: the digest of a take's first `n` samples,
for any `n`, goes on from the nearest checkpoint before `n` (one every
`CHECKPOINT` samples), so that one pass over a take answers every question
a request asks of it."""

import hashlib

import numpy as np

# Samples between two checkpoints of a take's digests: a quarter of a second.
CHECKPOINT = 4000
# Samples looked at a time for the digital silence at a take's two ends.
_SILENCE_BLOCK = 1 << 14


class Beginning:
    """The first `size` samples of a take, as their digest."""

    def __init__(self, size, digest):
        self.size = size
        self.digest = digest

    def __eq__(self, other):
        return isinstance(other, Beginning) and (self.size, self.digest) == (other.size, other.digest)

    def __hash__(self):
        return hash((self.size, self.digest))


class TakeSamples:
    """The samples of a take: `values` (16-bit integers or floats, one
    dimension) times `scale`. Slicing it (`take[start:end]`) gives those
    samples as floats, as does reading it as an array; `size` is how many
    there are. Not thread-safe: each request holds its own."""

    def __init__(self, values, scale=1.0):
        self._values = values
        self._scale = np.float32(scale)
        self.size = values.size
        start = hashlib.sha1(values.dtype.str.encode("ascii"), usedforsecurity=False)
        # The digest's state after each checkpoint hashed so far, the start first.
        self._marks = [start]

    @classmethod
    def of(cls, samples):
        """`samples` as a TakeSamples: itself, or float samples of any array type."""
        if isinstance(samples, cls):
            return samples
        return cls(np.asarray(samples, dtype=np.float32).reshape(-1))

    def __getitem__(self, index):
        if not isinstance(index, slice) or index.step not in (None, 1):
            raise TypeError("a take's samples are read by a slice of them")
        part = self._values[index]
        if part.dtype == np.float32 and self._scale == 1.0:
            return part
        return part.astype(np.float32) * self._scale

    def __array__(self, dtype=None, copy=None):
        floats = self[:]
        return floats if dtype is None else floats.astype(dtype)

    def cut(self, start, end):
        """Samples [start, end) of this take, as a take of their own."""
        return TakeSamples(self._values[start:end], self._scale)

    def silent_ends(self):
        """How many samples at the take's start and at its end are exact
        zeros (digital silence); (size, 0) when all of them are."""
        lead = self._first_sound(range(0, self.size, _SILENCE_BLOCK), False)
        if lead == self.size:
            return self.size, 0
        last = self._first_sound(range(self.size, 0, -_SILENCE_BLOCK), True)
        return lead, self.size - last

    def _first_sound(self, blocks, backwards):
        """Where the first sample that is not zero is, looking through
        `blocks` (their starts, or their ends when `backwards`); past it when
        `backwards`. The size when there is none."""
        for edge in blocks:
            begin, end = (max(0, edge - _SILENCE_BLOCK), edge) if backwards else (edge, edge + _SILENCE_BLOCK)
            sounding = np.flatnonzero(self._values[begin:end])
            if sounding.size:
                return begin + int(sounding[-1]) + 1 if backwards else begin + int(sounding[0])
        return self.size

    def beginning(self, size=None):
        """The Beginning of this take's first `size` samples (all of them
        when None)."""
        size = self.size if size is None else size
        if not 0 <= size <= self.size:
            raise ValueError("a take of %d samples has no beginning of %d" % (self.size, size))
        whole = size // CHECKPOINT
        self._hash_to(whole)
        state = self._marks[whole].copy()
        state.update(self._values[whole * CHECKPOINT:size])
        return Beginning(size, state.digest())

    def begins_with(self, beginning):
        """Whether this take's first samples are those of `beginning`."""
        return beginning.size <= self.size and self.beginning(beginning.size) == beginning

    def checkpoints(self):
        """The digests of this take's beginnings at each checkpoint, in order."""
        self._hash_to(self.size // CHECKPOINT)
        return [state.digest() for state in self._marks[1:]]

    def _hash_to(self, checkpoint):
        """Hashes the samples up to checkpoint number `checkpoint`."""
        while len(self._marks) <= checkpoint:
            done = len(self._marks) - 1
            state = self._marks[-1].copy()
            state.update(self._values[done * CHECKPOINT:(done + 1) * CHECKPOINT])
            self._marks.append(state)


class Outline:
    """What is kept of a take to tell whether a later one begins with it or
    is part of it: its whole Beginning and the digests at its checkpoints."""

    def __init__(self, samples):
        self.whole = samples.beginning()
        self.size = self.whole.size
        self._checkpoints = samples.checkpoints()

    def continued_by(self, samples):
        """Whether `samples` (a TakeSamples) begin with this whole take."""
        return samples.begins_with(self.whole)

    def holds_start_of(self, samples):
        """Whether this take begins with the whole checkpoints of `samples`,
        a take no longer than it: a shorter take sent late (a preview
        overtaken by a longer one) is part of it. Samples past its last
        checkpoint are not compared."""
        if samples.size > self.size:
            return False
        found = samples.checkpoints()
        return not found or found[-1] == self._checkpoints[len(found) - 1]
