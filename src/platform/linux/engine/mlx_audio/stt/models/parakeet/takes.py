"""What the recogniser remembers of the takes it decodes, so that a dictation,
which sends its take so far again and again, has each finished stretch decoded
once and its final take waits only for the open end.

- `Stretches`: the text of stretches, by the digest of the exact features
  decoded and the decision function in force (a new word list or adapter
  decodes anew); a stretch being decoded for one request is waited for by
  another that needs it, never decoded twice at once. A text its decoder had
  to be stopped for (it was repeating itself) is handed to the requests
  waiting for it but not kept for later ones.
- `Requests`: the requests under way; a request whose take begins with the
  whole take of an earlier one under way supersedes it (a live preview
  overtaken by a later preview or the final take): the earlier one stops
  before its next stretch, and within its open end before its next step
  unless the later one waits for that very stretch, and answers with what it
  has, so it holds up nothing; so does a request whose client has hung up (a
  preview given up at the stop). A take that neither continues the last one
  asked for nor is part of it is another dictation: what is remembered of the
  earlier ones is let go, since no later request will need it; and once no
  request has been under way for a while (longer than a dictation waits
  between its previews), the memory they freed is given back to the system.
  Takes are told apart by their digests (`samples.py`): none of their sound
  is kept."""

import collections
import hashlib
import threading

import numpy as np

from mlx_audio.stt.models.parakeet.samples import Outline, TakeSamples

# Finished stretches remembered: a dictation of an hour and more in short
# phrases. A take sends its stretches in order at every request, so one with
# more stretches than this would find none of them remembered and have them
# all decoded again each time.
REMEMBERED = 2048
# How long no request is under way before the engine counts as idle: a
# dictation sends a preview every 0.7 s.
IDLE_SECONDS = 1.0


def digest(features):
    """What stands for `features` (an array of front-end rows) in `Stretches`.
    A take keeps the digests of its finished stretches' rows, never the rows,
    so that a long take sent again neither makes nor hashes them again."""
    values = np.ascontiguousarray(features)
    hashed = hashlib.blake2b(values.data, digest_size=16)
    hashed.update(repr(values.shape).encode())
    return hashed.digest()


class Superseded(Exception):
    """A later request of the same take took this one's place."""


class Stretches:
    def __init__(self, size=REMEMBERED):
        self._size = size
        self._done = collections.OrderedDict()
        self._lock = threading.Lock()
        self._under_way = {}

    def decoded(self, made, decision, decode, keep=lambda result: True):
        """The result of `decode(waited)` for the features whose `digest` is
        `made` under `decision` (a tuple of the objects it depends on: the
        recogniser and its decision function), decoded now unless remembered
        or under way for another request. `waited()` tells the decode whether
        another request waits for it. A result is remembered only when
        `keep(result)`."""
        key = (made,) + tuple(id(part) for part in decision)
        with self._lock:
            found = self._done.get(key)
            if found is not None and all(kept is part for kept, part in zip(found[0], decision)):
                self._done.move_to_end(key)
                return found[1]
            waiting = self._under_way.get(key)
            if waiting is None:
                waiting = self._under_way[key] = {"event": threading.Event(), "result": None, "waiters": 0}
                mine = True
            else:
                waiting["waiters"] += 1
                mine = False
        if not mine:
            waiting["event"].wait()
            if waiting["result"] is not None:
                return waiting["result"]
            return self.decoded(made, decision, decode, keep)
        try:
            result = decode(lambda: waiting["waiters"] > 0)
            if keep(result):
                with self._lock:
                    # What it depends on is kept with the text, so no id is reused meanwhile.
                    self._done[key] = (decision, result)
                    while len(self._done) > self._size:
                        self._done.popitem(last=False)
            waiting["result"] = result
            return result
        finally:
            with self._lock:
                self._under_way.pop(key, None)
            waiting["event"].set()

    def forget(self):
        """Lets go of the texts remembered; decodes under way go on."""
        with self._lock:
            self._done.clear()


class Request:
    def __init__(self, beginning, abandoned=None):
        # The Beginning of the whole take asked for.
        self.take = beginning
        # Set when a later request takes its place, or by its client when it
        # gives up waiting: either way no one reads what it would decode.
        self.superseded = abandoned if abandoned is not None else threading.Event()

    def check(self):
        if self.superseded.is_set():
            raise Superseded()


class Requests:
    """The requests under way, and what is remembered for them: `remembered`
    (objects with a `forget()`) is let go when another dictation begins;
    `idle()` is called, on a thread of `timer`'s, once no request has been
    under way for `idle_after` seconds."""

    def __init__(self, remembered=(), idle=lambda: None, idle_after=IDLE_SECONDS, timer=threading.Timer):
        self._lock = threading.Lock()
        self._under_way = []
        self._remembered = remembered
        self._idle = idle
        self._idle_after = idle_after
        self._timer = timer
        self._waiting = None
        self._take = None

    def begin(self, samples, abandoned=None):
        """A request for `samples` (a TakeSamples, or float samples), which
        counts as superseded once `abandoned` (an Event) is set; the requests
        under way whose take it continues are superseded."""
        samples = TakeSamples.of(samples)
        outline = Outline(samples)
        request = Request(outline.whole, abandoned)
        with self._lock:
            if self._waiting is not None:
                self._waiting.cancel()
                self._waiting = None
            for earlier in self._under_way:
                if earlier.take.size < samples.size and samples.begins_with(earlier.take):
                    earlier.superseded.set()
            self._under_way.append(request)
            latest = self._take
            another = latest is not None and not (latest.continued_by(samples) or latest.holds_start_of(samples))
            if latest is None or another or samples.size > latest.size:
                self._take = outline
        if another:
            for memory in self._remembered:
                memory.forget()
        return request

    def end(self, request):
        with self._lock:
            self._under_way.remove(request)
            if not self._under_way:
                self._waiting = self._timer(self._idle_after, self._idle)
                self._waiting.daemon = True
                self._waiting.start()
