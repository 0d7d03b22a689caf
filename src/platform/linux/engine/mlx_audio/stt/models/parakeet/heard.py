"""What the recogniser has measured of the takes sent to it lately, so that a
take sent again with more sound after it (a dictation's live previews, then
its final take) is measured from where the last one stopped: the voice
activity detector and the cuts run over its new sound alone, and a take of
ten minutes costs a request what its last second costs. Of each take only
its measure and the digest of the samples measured are kept (`samples.py`),
never its sound."""

import threading

from mlx_audio.stt.models.parakeet.samples import TakeSamples
from mlx_audio.stt.models.parakeet.stretches import Take

# Takes remembered: a dictation's, and one more under way beside it.
REMEMBERED = 3


class Heard:
    """The measures of the last takes, each with the Beginning it measured.
    Thread-safe; the measures handed out are never changed."""

    def __init__(self, size=REMEMBERED):
        self._size = size
        self._kept = []
        self._lock = threading.Lock()

    def take(self, samples, rate, detect):
        """The measure (a `stretches.Take`) of `samples` (a TakeSamples, or
        float samples), carried on from the longest remembered take that
        `samples` begins with."""
        samples = TakeSamples.of(samples)
        with self._lock:
            kept = list(self._kept)
        start = Take(rate), None
        for take, beginning in kept:
            if (take.rate == rate and start[0].measured < take.measured <= samples.size
                    and samples.begins_with(beginning)):
                start = take, beginning
        take = start[0].continued(samples, detect)
        measured = samples.beginning(take.measured)
        with self._lock:
            self._kept = [entry for entry in self._kept if entry[0] is not start[0]]
            self._kept.insert(0, (take, measured))
            del self._kept[self._size:]
        return take
