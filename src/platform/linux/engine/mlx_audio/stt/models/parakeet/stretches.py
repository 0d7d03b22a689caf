"""Where a take is cut into stretches the recogniser decodes one by one, and
the window of each that the model hears: the speech in it and a short margin
around it, never the room before or after. The model writes nothing, or
little, for a window that opens with a second of silence or noise, so a
stretch's window starts `LEAD_SECONDS` before its first sounding frame and
ends `TRAIL_SECONDS` after its last; a stretch without one is not decoded.

A frame (20 ms) sounds when the voice activity detector hears speech in it
(`voice.py`) and it is no more than 26 dB below the loudest frame so far and
louder than -50 dBFS: the detector tells a voice from the room, the level
tells the gaps between words inside speech. Every other frame is quiet.

A cut depends only on the sound before it and shortly after it, never on how
long the take went on: a dictation sends its take so far again and again (the
live previews, then the final take), and a stretch that ended in a pause of an
earlier request ends at the same sample in every later one, so its text is
decoded once (`takes.py`). Only the open end after the last cut is new, and
of a take that ends 0.16 s into a pause, the open end ends where the pause's
cut will fall: what a preview decodes there is the stretch the final take,
sent once the speaker has stopped, finds finished.

A stretch is cut 0.16 s into a pause of 0.6 s, however short it is: a long
silence is never inside a window. Once its sound has run 3 s, it is cut into
a pause of 0.3 s: the model writes a short phrase heard alone worse than with
the words around it ("pressed to" for "press two"). The stop decodes the open
end, so a stretch whose sound has run 7 s without such a pause is cut where
its speaker paused most after its first 3 s: in the middle of its longest run
of quiet frames (the latest of equal ones), else after its quietest frame; so
the open end stays short whatever the speaker does, and no cut falls inside
a word while there is a gap between two.

A `Take` goes on from the take it began as (`continued`): what it found for
the frames before stays as it was, and only the new frames are measured."""

import numpy as np

from mlx_audio.stt.models.parakeet import voice as _voice

FRAME_SECONDS = 0.02
PAUSE_FRAMES = 15
LONG_PAUSE_FRAMES = 30
CUT_AFTER_FRAMES = 8
MIN_STRETCH_SECONDS = 3.0
MAX_STRETCH_SECONDS = 7.0
# Half a second: over 250 telephone prompts in white noise, a lead of 0.3 s
# had 2.5 % more of their words wrong, and no fewer in other rooms or none.
LEAD_SECONDS = 0.5
TRAIL_SECONDS = 0.3
QUIET_BELOW_LOUDEST = 10.0 ** (-26.0 / 20.0)
SILENT_LEVEL = 10.0 ** (-50.0 / 20.0)


def _frames(seconds):
    return int(round(seconds / FRAME_SECONDS))


def frame_levels(samples, rate):
    """The RMS level of every whole frame of `samples`."""
    width = int(round(FRAME_SECONDS * rate))
    count = samples.size // width
    frames = np.asarray(samples[: count * width], dtype=np.float64).reshape(count, width)
    return np.sqrt((frames * frames).mean(axis=1)) if count else np.zeros(0)


def sounding(samples, rate):
    """Whether each whole frame of `samples` is loud enough to be sound, by
    its level alone: no more than 26 dB below the loudest frame so far and
    louder than -50 dBFS. What a window can hold of speech is bounded by it."""
    levels = frame_levels(samples, rate)
    loudest = np.maximum.accumulate(levels) if levels.size else levels
    return (levels >= SILENT_LEVEL) & (levels >= loudest * QUIET_BELOW_LOUDEST)


def has_sound(samples, rate):
    """Whether any frame of `samples` is louder than silence."""
    return bool((frame_levels(samples, rate) >= SILENT_LEVEL).any())


def _best_cut(levels, quiet, first, end):
    """Where a stretch is cut among frames [first, end): in the middle of the
    longest run of quiet frames (the latest of equal ones), else after the
    quietest frame."""
    best, best_length, index = None, 0, first
    while index < end:
        if not quiet[index]:
            index += 1
            continue
        begin = index
        while index < end and quiet[index]:
            index += 1
        if index - begin >= best_length:
            best, best_length = begin + (index - begin) // 2, index - begin
    if best is not None:
        return best
    return first + int(np.argmin(levels[first:end])) + 1


class _Scan:
    """The cuts found in the frames scanned so far and the stretch they leave
    open: where it starts, its first sounding frame (None while it has none)
    and the quiet frames that end it."""

    def __init__(self):
        self.found = []
        self.start = 0
        self.first = None
        self.run = 0

    def copy(self):
        other = _Scan()
        other.found, other.start, other.first, other.run = list(self.found), self.start, self.first, self.run
        return other

    def cut(self, at, quiet, scanned):
        """Ends the open stretch at frame `at`; the frames after it up to
        `scanned` open the next."""
        self.found.append(at)
        self.start = at
        sounding = np.flatnonzero(~quiet[at:scanned])
        self.first = at + int(sounding[0]) if sounding.size else None
        self.run = scanned - at - (int(sounding[-1]) + 1 if sounding.size else 0)

    def go_on(self, levels, quiet, begin):
        """Scans frames [begin, len(quiet))."""
        shortest, longest = _frames(MIN_STRETCH_SECONDS), _frames(MAX_STRETCH_SECONDS)
        for index in range(begin, quiet.size):
            if not quiet[index]:
                if self.first is None:
                    self.first = index
                self.run = 0
                if index + 1 - self.first >= longest:
                    self.cut(_best_cut(levels, quiet, self.first + shortest, index + 1), quiet, index + 1)
                continue
            self.run += 1
            if self.first is None:
                continue
            pause = index + 1 - self.run
            needed = PAUSE_FRAMES if pause - self.first >= shortest else LONG_PAUSE_FRAMES
            if self.run == needed:
                self.cut(pause + CUT_AFTER_FRAMES, quiet, index + 1)


class Take:
    """The frames of one take, measured once: which of them sound, where the
    take is cut, and the window of each stretch. Built with `continued`."""

    def __init__(self, rate):
        self.size = 0
        self.rate = rate
        self.width = int(round(FRAME_SECONDS * rate))
        self.voice = _voice.Voice()
        self.levels = np.zeros(0)
        self.sounding = np.zeros(0, dtype=bool)
        self.loudest = 0.0
        self._scan = _Scan()
        # The digests of the front end's rows of finished stretches' windows,
        # by window, kept with the take: a long take sent again finds their
        # texts without making or hashing their rows again.
        self.digests = {}

    def continued(self, samples, detect):
        """This take's measure carried on over `samples`, a take that begins
        with the samples measured so far; `detect` runs the voice activity
        detector (`voice.Voice.heard`). Frames up to the last whole chunk the
        detector heard are measured; the rest is measured by a later take."""
        voice = self.voice.heard(samples, detect)
        scanned = self.levels.size
        frames = voice.samples // self.width
        take = Take(self.rate)
        take.size, take.voice, take.loudest, take._scan = samples.size, voice, self.loudest, self._scan.copy()
        take.digests = dict(self.digests)
        if frames <= scanned:
            take.levels, take.sounding = self.levels, self.sounding
            return take
        new = frame_levels(samples[scanned * self.width: frames * self.width], self.rate)
        loudest = np.maximum.accumulate(np.concatenate([[self.loudest], new]))[1:]
        centres = (np.arange(scanned, frames) * self.width + self.width // 2) // _voice.CHUNK
        speech = voice.speech[centres]
        sounding = speech & (new >= SILENT_LEVEL) & (new >= loudest * QUIET_BELOW_LOUDEST)
        take.levels = np.concatenate([self.levels, new])
        take.sounding = np.concatenate([self.sounding, sounding])
        take.loudest = float(loudest[-1])
        take._scan.go_on(take.levels, ~take.sounding, scanned)
        return take

    @property
    def measured(self):
        """The samples measured: those of the whole chunks the detector heard."""
        return self.voice.samples

    def cuts(self):
        """The sample offsets where the finished stretches end, in order; the
        rest after the last one is the open end."""
        return [cut * self.width for cut in self._scan.found]

    def stretches(self):
        """(start, end) in samples of every stretch, the open end last. An
        open end whose sound is followed by quiet frames past the point where
        its cut falls should the quiet go on ends there, before a last stretch
        of quiet alone: so it is the stretch that a later take, its pause
        confirmed, finds finished."""
        scan = self._scan
        bounds = [0] + scan.found
        if scan.first is not None and scan.run >= max(CUT_AFTER_FRAMES, _frames(TRAIL_SECONDS)):
            bounds.append(self.levels.size - scan.run + CUT_AFTER_FRAMES)
        bounds = [bound * self.width for bound in bounds] + [self.size]
        return list(zip(bounds, bounds[1:]))

    def frames(self, start, end):
        """The frames of samples [start, end)."""
        return slice(start // self.width, -(-end // self.width))

    def window(self, start, end):
        """The samples that the model hears of stretch [start, end): from
        `LEAD_SECONDS` before its first sounding frame to `TRAIL_SECONDS`
        after its last, as far as the quiet frames around them go (the margin
        may reach over a cut into the pause beside it, never into another
        stretch's sound); None when no frame of it sounds."""
        frames = self.frames(start, end)
        sounding = np.flatnonzero(self.sounding[frames])
        if not sounding.size:
            return None
        first, last = frames.start + int(sounding[0]), frames.start + int(sounding[-1]) + 1
        lead, trail = _frames(LEAD_SECONDS), _frames(TRAIL_SECONDS)
        before = np.flatnonzero(self.sounding[max(0, first - lead): first])
        after = np.flatnonzero(self.sounding[last: last + trail])
        begin = max(0, first - lead) + (int(before[-1]) + 1 if before.size else 0)
        finish = last + (int(after[0]) if after.size else trail)
        return begin * self.width, min(self.size, finish * self.width)

    def sounding_span(self, start, end):
        """(first, end) in seconds, from the take's start, of the sounding
        frames of samples [start, end), which hold one."""
        frames = self.frames(start, end)
        sounding = np.flatnonzero(self.sounding[frames])
        return ((frames.start + sounding[0]) * FRAME_SECONDS, (frames.start + sounding[-1] + 1) * FRAME_SECONDS)
