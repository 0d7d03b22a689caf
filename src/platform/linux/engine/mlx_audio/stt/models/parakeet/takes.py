"""What the recogniser remembers of the takes it decodes, so that a dictation,
which sends its take so far again and again, has each finished stretch decoded
once and its final take waits only for the open end.

- `Rows`: the front end's rows of finished stretches, by their samples, so
  that a take sent again does not transform them again;
- `Stretches`: the text of stretches, by the exact features decoded and the
  decision function in force (a new word list or adapter decodes anew); a
  stretch being decoded for one request is waited for by another that needs
  it, never decoded twice at once. A text its decoder had to be stopped for
  (it was repeating itself) is handed to the requests waiting for it but not
  kept for later ones.
- `Requests`: the requests under way; a request whose take begins with the
  whole take of an earlier one under way supersedes it (a live preview
  overtaken by a later preview or the final take): the earlier one stops
  decoding its open end, unless the later one waits for that very stretch,
  and answers with what it has, so it holds up nothing. A take that neither
  continues the last one asked for nor is part of it is another dictation:
  what is remembered of the earlier ones is let go, since no later request
  will need it; and once no request has been under way for a while (longer
  than a dictation waits between its previews), the memory they freed is
  given back to the system."""

import collections
import hashlib
import threading

import numpy as np

# Finished stretches remembered: a dictation of an hour and more in short
# phrases. A take sends its stretches in order at every request, so one with
# more stretches than this would find none of them remembered and have them
# all decoded again each time.
REMEMBERED = 2048
# Bytes of front-end rows remembered: about eight minutes of sound.
ROW_BYTES = 32 << 20
# How long no request is under way before the engine counts as idle: a
# dictation sends a preview every 0.7 s.
IDLE_SECONDS = 1.0


def digest(features):
    """What stands for `features` (an array of front-end rows) in `Stretches`:
    a finished stretch's rows, kept with its take, keep their digest too, so
    that a long take sent again does not hash all its rows again."""
    values = np.ascontiguousarray(features)
    hashed = hashlib.blake2b(values.data, digest_size=16)
    hashed.update(repr(values.shape).encode())
    return hashed.digest()


class Superseded(Exception):
    """A later request of the same take took this one's place."""


class Rows:
    """The rows `transform(samples)` gave for recent stretches, by their
    samples, at most `budget` bytes of them, the least recently used
    forgotten first. The rows handed out are read-only. Thread-safe."""

    def __init__(self, budget=ROW_BYTES):
        self._budget = budget
        self._kept = collections.OrderedDict()
        self._bytes = 0
        self._lock = threading.Lock()

    def of(self, samples, transform):
        samples = np.ascontiguousarray(samples)
        key = (samples.dtype.str, samples.size, hashlib.blake2b(samples.data, digest_size=16).digest())
        with self._lock:
            found = self._kept.get(key)
            if found is not None:
                self._kept.move_to_end(key)
                return found
        rows = np.array(transform(samples))
        rows.flags.writeable = False
        with self._lock:
            if key not in self._kept:
                self._kept[key] = rows
                self._bytes += rows.nbytes
            while self._bytes > self._budget and self._kept:
                self._bytes -= self._kept.popitem(last=False)[1].nbytes
        return rows

    def forget(self):
        with self._lock:
            self._kept.clear()
            self._bytes = 0


class Stretches:
    def __init__(self, size=REMEMBERED):
        self._size = size
        self._done = collections.OrderedDict()
        self._lock = threading.Lock()
        self._under_way = {}

    def decoded(self, features, decision, decode, keep=lambda result: True, known=None):
        """The result of `decode(waited)` for `features` under `decision` (a
        tuple of the objects it depends on: the recogniser and its decision
        function), decoded now unless remembered or under way for another
        request. `waited()` tells the decode whether another request waits
        for it. A result is remembered only when `keep(result)`. `known` is
        the features' `digest`, when it was made before."""
        key = (known or digest(features),) + tuple(id(part) for part in decision)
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
            return self.decoded(features, decision, decode, keep, known)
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
    def __init__(self, samples):
        self.samples = samples
        self.superseded = threading.Event()

    def check(self):
        if self.superseded.is_set():
            raise Superseded()


def _continues(take, earlier):
    """Whether `take` begins with the whole of `earlier`."""
    return earlier.size <= take.size and bool((take[: earlier.size] == earlier).all())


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

    def begin(self, samples):
        """A request for `samples`; the requests under way whose take it
        continues are superseded."""
        request = Request(samples)
        with self._lock:
            if self._waiting is not None:
                self._waiting.cancel()
                self._waiting = None
            for earlier in self._under_way:
                if earlier.samples.size < samples.size and _continues(samples, earlier.samples):
                    earlier.superseded.set()
            self._under_way.append(request)
            another = self._take is not None and not (_continues(samples, self._take) or
                                                      _continues(self._take, samples))
            if self._take is None or another or samples.size > self._take.size:
                self._take = samples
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
