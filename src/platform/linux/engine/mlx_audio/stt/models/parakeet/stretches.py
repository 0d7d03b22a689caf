"""Where a take is cut into stretches the recogniser decodes one by one: in
the pauses of the speaker, so that no word is cut.

A cut depends only on the sound before it and shortly after it, never on how
long the take went on: a dictation sends its take so far again and again (the
live previews, then the final take), and a stretch that ended in a pause of an
earlier request ends at the same sample in every later one, so its text is
decoded once (`takes.py`). Only the open end after the last cut is new.

A frame is quiet when it is 26 dB below the loudest frame so far or below
-50 dBFS; a pause is 0.3 s of quiet frames and a stretch is cut 0.15 s into it
once it has run 2 s. A stretch that runs 20 s without a pause (a reader who
never stops) is cut at its quietest frame of the last 4 s."""

import numpy as np

FRAME_SECONDS = 0.02
PAUSE_FRAMES = 15
CUT_AFTER_FRAMES = 8
MIN_STRETCH_SECONDS = 2.0
MAX_STRETCH_SECONDS = 20.0
LAST_RESORT_SECONDS = 4.0
QUIET_BELOW_LOUDEST = 10.0 ** (-26.0 / 20.0)
SILENT_LEVEL = 10.0 ** (-50.0 / 20.0)


def frame_levels(samples, rate):
    """The RMS level of every whole frame of `samples`."""
    width = int(round(FRAME_SECONDS * rate))
    count = samples.size // width
    frames = np.asarray(samples[: count * width], dtype=np.float64).reshape(count, width)
    return np.sqrt((frames * frames).mean(axis=1)) if count else np.zeros(0)


def quiet_frames(levels):
    """Whether each frame is quiet, judged by the frames up to it."""
    loudest = np.maximum.accumulate(levels) if levels.size else levels
    return (levels < SILENT_LEVEL) | (levels < loudest * QUIET_BELOW_LOUDEST)


def cuts(samples, rate):
    """The sample offsets where the finished stretches of `samples` end, in
    order; the rest after the last one is the open end."""
    width = int(round(FRAME_SECONDS * rate))
    levels = frame_levels(samples, rate)
    quiet = quiet_frames(levels)
    shortest = int(round(MIN_STRETCH_SECONDS / FRAME_SECONDS))
    longest = int(round(MAX_STRETCH_SECONDS / FRAME_SECONDS))
    resort = int(round(LAST_RESORT_SECONDS / FRAME_SECONDS))
    found, start, run = [], 0, 0
    for index in range(levels.size):
        run = run + 1 if quiet[index] else 0
        if run == PAUSE_FRAMES and index + 1 - PAUSE_FRAMES - start >= shortest:
            cut = index + 1 - PAUSE_FRAMES + CUT_AFTER_FRAMES
            found.append(cut)
            start, run = cut, index + 1 - cut
        elif index + 1 - start >= longest:
            window = levels[index + 1 - resort: index + 1]
            cut = index + 1 - resort + int(np.argmin(window)) + 1
            found.append(cut)
            start, run = cut, 0
    return [cut * width for cut in found]


def sounding(samples, rate):
    """Whether each whole frame of `samples` sounds (is not quiet)."""
    return ~quiet_frames(frame_levels(samples, rate))


def has_sound(samples, rate):
    """Whether any frame of `samples` is louder than silence."""
    return bool((frame_levels(samples, rate) >= SILENT_LEVEL).any())
