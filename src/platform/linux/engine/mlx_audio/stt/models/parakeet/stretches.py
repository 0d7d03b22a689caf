"""Where a take is cut into stretches the recogniser decodes one by one: in
the pauses of the speaker, so that no word is cut.

A cut depends only on the sound before it and shortly after it, never on how
long the take went on: a dictation sends its take so far again and again (the
live previews, then the final take), and a stretch that ended in a pause of an
earlier request ends at the same sample in every later one, so its text is
decoded once (`takes.py`). Only the open end after the last cut is new, and
of a take that ends 0.16 s into a pause, the open end ends where the pause's
cut will fall: what a preview decodes there is the stretch the final take,
sent once the speaker has stopped, finds finished.

A frame is quiet when it is 26 dB below the loudest frame so far or below
-50 dBFS; a pause is 0.3 s of quiet frames and a stretch is cut 0.15 s into it
once it has run 3 s: the model writes a short phrase heard alone worse than
with the words around it ("pressed to" for "press two"). The stop decodes the
open end, so a stretch that has run 6 s is also cut in the middle of a shorter
gap between words, 0.12 s of quiet frames, and one that runs 8 s without
either (a reader who never stops) is cut at its quietest frame of the last
4 s: the open end stays short whatever the speaker does."""

import numpy as np

FRAME_SECONDS = 0.02
PAUSE_FRAMES = 15
CUT_AFTER_FRAMES = 8
MIN_STRETCH_SECONDS = 3.0
GAP_FRAMES = 6
GAP_CUT_FRAMES = 3
GAPS_AFTER_SECONDS = 6.0
MAX_STRETCH_SECONDS = 8.0
LAST_RESORT_SECONDS = 4.0
QUIET_BELOW_LOUDEST = 10.0 ** (-26.0 / 20.0)
SILENT_LEVEL = 10.0 ** (-50.0 / 20.0)
# No run of quiet frames is this long: a stretch too short to cut.
NEVER = 1 << 62


def _frames(seconds):
    return int(round(seconds / FRAME_SECONDS))


def _cut_in(ran):
    """How many frames into a run of quiet frames a stretch that ran `ran`
    frames before it is cut, and how long the run must last for the cut:
    (never, never) while the stretch is too short to cut."""
    if ran >= _frames(GAPS_AFTER_SECONDS):
        return GAP_CUT_FRAMES, GAP_FRAMES
    if ran >= _frames(MIN_STRETCH_SECONDS):
        return CUT_AFTER_FRAMES, PAUSE_FRAMES
    return NEVER, NEVER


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


class Take:
    """The frames of one take, measured once: where it is cut and which of its
    frames sound."""

    def __init__(self, samples, rate):
        self.size = samples.size
        self.width = int(round(FRAME_SECONDS * rate))
        self.levels = frame_levels(samples, rate)
        self.sounding = ~quiet_frames(self.levels)

    def cuts(self):
        """The sample offsets where the finished stretches end, in order; the
        rest after the last one is the open end."""
        return [cut * self.width for cut in self._scan()[0]]

    def stretches(self):
        """(start, end) in samples of every stretch, the open end last. An
        open end whose sound is followed by quiet frames past the point where
        its cut falls should the quiet go on ends there, before a last stretch
        of quiet alone: so it is the stretch that a later take, its pause or
        gap confirmed, finds finished."""
        found, start, run = self._scan()
        bounds = [0] + found
        pause = self.levels.size - run
        after, needed = _cut_in(pause - start)
        if after <= run < needed:
            bounds.append(pause + after)
        bounds = [bound * self.width for bound in bounds] + [self.size]
        return list(zip(bounds, bounds[1:]))

    def _scan(self):
        """The frames where the finished stretches end, the frame where the
        open end starts and how many quiet frames end the take."""
        levels, quiet = self.levels, ~self.sounding
        longest = _frames(MAX_STRETCH_SECONDS)
        resort = _frames(LAST_RESORT_SECONDS)
        found, start, run = [], 0, 0
        for index in range(levels.size):
            run = run + 1 if quiet[index] else 0
            after, needed = _cut_in(index + 1 - run - start)
            if run == needed:
                cut = index + 1 - run + after
                found.append(cut)
                start, run = cut, index + 1 - cut
            elif index + 1 - start >= longest:
                window = levels[index + 1 - resort: index + 1]
                cut = index + 1 - resort + int(np.argmin(window)) + 1
                found.append(cut)
                start, run = cut, 0
        return found, start, run

    def frames(self, start, end):
        """The frames of samples [start, end)."""
        return slice(start // self.width, -(-end // self.width))

    def sounds(self, start, end):
        """Whether a frame of samples [start, end) sounds."""
        return bool(self.sounding[self.frames(start, end)].any())


def cuts(samples, rate):
    """The sample offsets where the finished stretches of `samples` end."""
    return Take(samples, rate).cuts()


def sounding(samples, rate):
    """Whether each whole frame of `samples` sounds (is not quiet)."""
    return Take(samples, rate).sounding


def has_sound(samples, rate):
    """Whether any frame of `samples` is louder than silence."""
    return bool((frame_levels(samples, rate) >= SILENT_LEVEL).any())
