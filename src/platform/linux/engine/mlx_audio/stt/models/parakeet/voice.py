"""Where a take holds speech, as the voice activity detector (Silero's, run by
the recogniser's runtime) hears it: a chance of speech for every chunk of 32 ms,
judged with the sound before it, so that room noise, a mains hum or a fan is
told from a voice whatever its level, where a threshold on loudness alone
holds in one room and not in the next.

The detector hears the take in order and carries a state from chunk to chunk,
so what it found for the start of a take never changes as the take grows: a
`Voice` goes on from where the last one stopped and runs the detector over the
new chunks alone."""

import numpy as np

from mlx_audio.stt.models.parakeet.runtime import VOICE_CHUNK as CHUNK
from mlx_audio.stt.models.parakeet.runtime import VOICE_CONTEXT as CONTEXT
from mlx_audio.stt.models.parakeet.runtime import VOICE_STATE as STATE

# A chunk starts speech at this chance and speech goes on while its chunks
# keep above the lower one: a word's softer end is not a pause. Both are
# below the detector's usual 0.5: a short quiet word in a room's noise ("at")
# reaches no more than 0.4, and the level of the frames (`stretches.py`)
# keeps the room out of what the model hears.
SPEECH_STARTS = 0.3
SPEECH_GOES_ON = 0.2


def speaking(chances, before=False):
    """Whether each chunk of `chances` is speech, `before` telling whether
    the chunk before the first was."""
    flags = np.zeros(len(chances), dtype=bool)
    on = before
    for index, chance in enumerate(chances):
        on = chance >= (SPEECH_GOES_ON if on else SPEECH_STARTS)
        flags[index] = on
    return flags


class Voice:
    """The detector's judgement of the whole chunks of a take's first
    `samples` samples: `chances` and `speech` a chunk, and the state it goes
    on from."""

    def __init__(self, samples=0, chances=None, speech=None, state=None):
        self.samples = samples
        self.chances = np.zeros(0, np.float32) if chances is None else chances
        self.speech = np.zeros(0, bool) if speech is None else speech
        self.state = np.zeros(STATE, np.float32) if state is None else state

    @property
    def chunks(self):
        return self.chances.size

    def heard(self, samples, detect):
        """This judgement carried on over the whole chunks of `samples`, a take
        that begins with the samples judged so far; `detect(state, context,
        chunks)` runs the detector (`runtime.Runtime.voice`)."""
        end = samples.size // CHUNK * CHUNK
        if end <= self.samples:
            return self
        context = np.zeros(CONTEXT, np.float32)
        if self.samples:
            context = np.asarray(samples[self.samples - CONTEXT: self.samples], np.float32)
        chances, state = detect(self.state, context, np.asarray(samples[self.samples: end], np.float32))
        speech = speaking(chances, bool(self.speech[-1]) if self.speech.size else False)
        return Voice(end, np.concatenate([self.chances, chances]), np.concatenate([self.speech, speech]), state)
