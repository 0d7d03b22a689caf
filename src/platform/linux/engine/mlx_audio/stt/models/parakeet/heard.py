"""What the recogniser has measured of the takes sent to it lately, so that a
take sent again with more sound after it (a dictation's live previews, then
its final take) is measured from where the last one stopped: the voice
activity detector and the cuts run over its new sound alone, and a take of
ten minutes costs a request what its last second costs."""

import threading

import numpy as np

from mlx_audio.stt.models.parakeet.stretches import Take

# Takes remembered: a dictation's, and one more under way beside it.
REMEMBERED = 3


class Heard:
    """The measures of the last takes, each with the samples it measured.
    Thread-safe; the measures handed out are never changed."""

    def __init__(self, size=REMEMBERED):
        self._size = size
        self._kept = []
        self._lock = threading.Lock()

    def take(self, samples, rate, detect):
        """The measure of `samples` (a `stretches.Take`), carried on from the
        longest remembered take that `samples` begins with."""
        with self._lock:
            kept = list(self._kept)
        start = Take(rate), None
        for take, measured in kept:
            if (take.rate == rate and start[0].measured < take.measured <= samples.size
                    and np.array_equal(measured, samples[: take.measured])):
                start = take, measured
        take = start[0].continued(samples, detect)
        with self._lock:
            self._kept = [entry for entry in self._kept if entry[0] is not start[0]]
            self._kept.insert(0, (take, samples[: take.measured]))
            del self._kept[self._size:]
        return take
