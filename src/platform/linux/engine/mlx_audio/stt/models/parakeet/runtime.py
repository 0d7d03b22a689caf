"""The recogniser's networks, run by ONNX Runtime in a Node worker process
(`runtime.js`) that this side starts and talks to over a pipe. The worker keeps
what the networks give (the encoder's output of a take, the decoder's state
after each token) under handles this side names; a handle is freed when the
Python object standing for it is collected.

The runtime is the engine environment's "runtime" folder (onnxruntime-node and
onnxruntime-common, as their npm packages ship them), or the folder named by
$QV_RECOGNISER_RUNTIME; Node is /usr/bin/node, or $QV_NODE.

Every request has a deadline fitted to the audio it carries (`watchdog.py`):
a worker that misses it (stopped, swapped out, stuck) is ended, as one that
died (killed, out of memory) has ended, and started again for the next
request. A request that stands alone (a load, an encode, a check) is retried
once on the new worker; one that names what the old worker kept (a step, a
score) cannot be, so a decode under way fails with `WorkerRestarted` and can
be run again from its start, never with a silent empty text. Every answer
carries the number of its request, so no answer is ever taken for another's.
A worker started again checks the model's files as the first load did, while
it loads them: a file damaged since then fails that request and every later
one with the reason naming it. A model that will not load fails every request
with the loader's reason, `ModelNotLoaded`, until the model is loaded again."""

import contextlib
import fcntl
import itertools
import json
import os
import shutil
import struct
import subprocess
import sys
import threading
import time
import weakref

import numpy as np

from mlx_audio.stt.models.parakeet.allocator import LARGE_ALLOCATIONS_MAPPED
from mlx_audio.stt.models.parakeet.watchdog import Watchdog

_WORKER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "runtime.js")
# Threads each network may use within one run. The encoder's run over a
# stretch is long enough to share; a decoder step is not: a second thread
# gains a millisecond a step for as much CPU again.
THREADS = {"encoder": 2, "decoder": 1}
# The voice activity detector's chunk, the samples before a chunk that it
# hears with it, and the size of its state (`runtime.js`).
VOICE_CHUNK = 512
VOICE_CONTEXT = 64
VOICE_STATE = 256

RATE = 16000

# How long the worker may take to answer a request before it is taken for
# stuck and ended: a fixed allowance, far above what any request takes on a
# busy machine, and a share for each second of audio the request's networks
# run over (an encode of 8 s takes about 0.07 s, of 60 s 0.9 s; a step or a
# score over 60 s under 0.6 s). A load reads and prepares both networks; a
# check does nothing.
ANSWER_SECONDS = 2.0
SECONDS_PER_AUDIO_SECOND = 0.25
LOAD_SECONDS = 20.0
CHECK_SECONDS = 1.0
_SECONDS_BY_REQUEST = {"load": LOAD_SECONDS, "check": CHECK_SECONDS}
# The requests that name what the worker keeps: a new worker holds none of it.
_NAMING_KEPT = ("step", "score")

# How long a health check waits for a runtime busy with another request, and
# how long a busy runtime may go without an answer since the later of its last
# answer and the start of the request under way and still count as answering:
# longer than any request takes when all is well (a load, an encode of a
# minute), far shorter than their deadlines.
BUSY_WAIT_SECONDS = 0.5
PROGRESS_SECONDS = 3.0


def answer_seconds(audio_seconds):
    """The deadline of a request whose networks run over `audio_seconds` of audio."""
    return ANSWER_SECONDS + SECONDS_PER_AUDIO_SECOND * audio_seconds


class RuntimeFailure(RuntimeError):
    """The runtime could not answer: it is missing, would not start, or died."""


class ModelNotLoaded(RuntimeFailure):
    """The model's networks would not load; the reason says why."""


class ModelDamaged(ModelNotLoaded):
    """A file of the model is missing or not the model's; the reason names it."""


class RuntimeBroken(ModelNotLoaded):
    """The runtime itself would not start (its library or binding unloadable)."""


class NodeMissing(RuntimeBroken):
    """Node, which the engine does not carry, is not installed: installing the
    engine again cannot help."""


# What a user installs to get Node, named with the reason.
NODE_PACKAGE = "nodejs"


def not_loaded(folder, reason):
    """The failure of a model in `folder` that did not load, for `reason`."""
    return ModelNotLoaded("the dictation model in %s did not load: %s" % (folder, reason))


class NotAnswered(RuntimeFailure):
    """The worker did not answer within the request's deadline and was ended."""


class WorkerRestarted(RuntimeFailure):
    """The worker that kept what a decode had made so far ended (and another
    was started): the decode can only be run again from its start."""


def runtime_folder():
    return os.environ.get("QV_RECOGNISER_RUNTIME") or os.path.join(sys.prefix, "runtime")


def check_runtime_files(folder=None):
    """Raises ImportError naming the first file of the runtime folder's list
    ("FILES": size and path a line) that is missing or of another size, or
    when there is no list."""
    folder = folder or runtime_folder()
    listing = os.path.join(folder, "FILES")
    try:
        with open(listing, encoding="utf-8") as lines:
            entries = [line.rstrip("\n").split(" ", 1) for line in lines if line.strip()]
    except OSError as error:
        raise ImportError("the recogniser's runtime is missing from %s: %s" % (folder, error))
    for size, name in entries:
        path = os.path.join(folder, name)
        try:
            found = os.path.getsize(path)
        except OSError:
            raise ImportError("the recogniser's runtime is damaged: %s is missing" % path)
        if found != int(size):
            raise ImportError("the recogniser's runtime is damaged: %s has %d bytes, not %s" % (path, found, size))


# Bytes a pipe to the worker holds: a step's answer (the scores of 32,768
# pieces) goes through in one write rather than in turns of 64 KiB, each a
# wake-up of both processes. The system's limit for every user is 1 MiB.
PIPE_BYTES = 1 << 20


def _widen(pipe):
    try:
        fcntl.fcntl(pipe.fileno(), fcntl.F_SETPIPE_SZ, PIPE_BYTES)
    except OSError:
        pass  # a smaller pipe only costs more turns


def node_program():
    return os.environ.get("QV_NODE") or shutil.which("node", path="/usr/bin:/usr/local/bin:/bin") or "/usr/bin/node"


class Handle:
    """Something the worker keeps for us, made over `seconds` of audio; freed
    in the worker once collected, or at once by `free()` (which may be called
    more than once)."""

    def __init__(self, runtime, name, seconds=0.0):
        self.name = name
        self.seconds = seconds
        self.generation = runtime.generation
        self.free = weakref.finalize(self, runtime.forget, name)


class _HeldLock:
    """A lock that remembers when it was last taken."""

    def __init__(self):
        self._lock = threading.Lock()
        self.since = 0.0

    def acquire(self, timeout=-1):
        taken = self._lock.acquire(timeout=timeout)
        if taken:
            self.since = time.monotonic()
        return taken

    def release(self):
        self._lock.release()

    def __enter__(self):
        self.acquire()
        return self

    def __exit__(self, *_):
        self.release()


class Runtime:
    """One worker; thread-safe (requests are answered one at a time)."""

    def __init__(self, threads=THREADS):
        self._threads = threads
        self._lock = _HeldLock()
        self._process = None
        self._folder = None
        self._ids = itertools.count(1)
        self._requests = itertools.count(1)
        self._watchdog = Watchdog()
        self._answered_at = 0.0
        self._forgotten = []
        self._forgotten_lock = threading.Lock()
        self.generation = 0
        self.vocabulary_size = 0
        # Checks the loaded model's files (raises ModelNotLoaded naming a
        # damaged one), and why a worker started again refused the model.
        self._verify = None
        self._refused = None

    def load(self, folder, verify=None):
        """Loads the model in `folder` while `verify` checks its files (it
        raises ModelNotLoaded naming a damaged one); every worker started again
        later checks them the same way. Raises ModelNotLoaded with the reason:
        a damaged file's when there is one, even if the runtime failed on it."""
        with self._lock:
            self._folder = None
            self._verify, self._refused = verify, None
            self._stop()
            self._start()
            try:
                self._load_checked(str(folder))
            except (OSError, EOFError) as error:
                raise RuntimeBroken("the recogniser's runtime would not start: %s" % error)
            self._folder = str(folder)

    def encode(self, samples):
        """A handle of the encoder's output for 16 kHz `samples`, and its frame count."""
        seconds = np.size(samples) / RATE
        handle = Handle(self, "e%d" % next(self._ids), seconds)
        header, _ = self.request({"op": "encode", "handle": handle.name},
                                 np.ascontiguousarray(samples, dtype="<f4").tobytes(), answer_seconds(seconds))
        handle.generation = self.generation
        return handle, int(header["frames"])

    def step(self, encoder, state, token):
        """The next token's scores after feeding `token` past `state` (None:
        nothing fed yet), and the handle of the state after it."""
        self._check(encoder, state)
        into = Handle(self, "s%d" % next(self._ids))
        with self._restarts_named(encoder, state):
            _, payload = self.request({"op": "step", "encoder": encoder.name,
                                       "state": state.name if state else None, "into": into.name,
                                       "token": int(token)}, seconds=answer_seconds(encoder.seconds))
        into.generation = self.generation
        return np.frombuffer(payload, dtype="<f4"), into

    def score(self, encoder, tokens):
        """The log probability of `tokens` followed by the end of text."""
        self._check(encoder, None)
        with self._restarts_named(encoder, None):
            header, _ = self.request({"op": "score", "encoder": encoder.name, "tokens": [int(t) for t in tokens]},
                                     seconds=answer_seconds(encoder.seconds))
        return float(header["score"])

    def voice(self, state, context, samples):
        """The voice activity detector run over `samples` (whole chunks of
        `VOICE_CHUNK` samples at 16 kHz) from its `state` and the `context`
        samples before them: the chance of speech in each chunk (float32) and
        the state after the last."""
        chunks = samples.size // VOICE_CHUNK
        payload = np.concatenate([np.asarray(state, dtype="<f4").reshape(-1), np.asarray(context, dtype="<f4"),
                                  np.asarray(samples, dtype="<f4")])
        _, answer = self.request({"op": "voice", "chunks": chunks}, payload.tobytes(),
                                 seconds=answer_seconds(samples.size / RATE))
        values = np.frombuffer(answer, dtype="<f4")
        return values[:chunks].copy(), values[chunks:].copy()

    def check(self):
        """Raises unless the runtime answers with its model loaded (starting
        a worker that died again)."""
        self.request({"op": "check"})

    def unanswered(self):
        """Why the recogniser cannot be counted on to answer now, or None. A
        runtime free within BUSY_WAIT_SECONDS is asked a check (a worker that
        ended is started again first; one that misses the check's deadline is
        ended, not asked again); a busy one counts while its work moves on,
        unless it is loading the model into a new worker, which may be
        stuck as well as slow. A model that is not loaded is no failure to
        answer: every request says why."""
        if not self._lock.acquire(timeout=BUSY_WAIT_SECONDS):
            under_way = self._watchdog.watched()
            if under_way is not None and under_way.what == "load":
                return "the recogniser's runtime is starting"
            idle = time.monotonic() - max(self._answered_at, self._lock.since)
            if idle < PROGRESS_SECONDS:
                return None
            return "the recogniser's runtime has been busy for %.0f s without answering" % idle
        try:
            self._request({"op": "check"}, b"", None, retry=False)
        except ModelNotLoaded:
            return None
        except RuntimeFailure as error:
            return str(error)
        finally:
            self._lock.release()
        return None

    def forget(self, name):
        with self._forgotten_lock:
            self._forgotten.append(name)

    def request(self, header, payload=b"", seconds=None):
        """The worker's answer to `header` and `payload` within `seconds` (by
        the request's kind when None)."""
        with self._lock:
            return self._request(header, payload, seconds, retry=True)

    def _request(self, header, payload, seconds, retry):
        if self._folder is None:
            raise ModelNotLoaded("no model is loaded")
        with self._forgotten_lock:
            forgotten, self._forgotten = self._forgotten, []
        names_kept = header["op"] in _NAMING_KEPT
        for attempt in (0, 1):
            try:
                if self._process is None:
                    # A new worker holds none of them.
                    forgotten = []
                    self._restart()
                    if names_kept:
                        raise WorkerRestarted("the recogniser's runtime was restarted during the decode")
                answer, body = self._exchange(dict(header, free=forgotten) if forgotten else header, payload, seconds)
                break
            except (OSError, EOFError, NotAnswered) as error:
                self._stop()
                if names_kept and isinstance(error, NotAnswered):
                    # The next request starts a new worker: one that stops
                    # answering again would hold this decode up as well.
                    raise WorkerRestarted("%s during the decode" % error)
                if attempt or not retry:
                    raise error if isinstance(error, NotAnswered) else RuntimeFailure(
                        "the recogniser's runtime stopped: %s" % error)
        if "error" in answer:
            raise RuntimeFailure(answer["error"])
        return answer, body

    def close(self):
        with self._lock:
            self._folder = None
            self._stop()

    def _load_checked(self, folder):
        """Has the new worker load the model in `folder` while its files are
        checked on another thread; the worker takes the longer, so the check
        adds nothing to the wait. Stops the worker on any failure."""
        checked = {}

        def check():
            try:
                if self._verify is not None:
                    self._verify()
            except RuntimeFailure as error:
                checked["error"] = error

        checking = threading.Thread(target=check)
        checking.start()
        try:
            header, _ = self._exchange({"op": "load", "folder": folder, "threads": self._threads})
        except BaseException:
            self._stop()
            checking.join()
            if "error" in checked:
                raise checked["error"]
            raise
        checking.join()
        if "error" in checked or "error" in header:
            self._stop()
            raise checked.get("error") or ModelNotLoaded(header["error"])
        self.vocabulary_size = int(header.get("vocabulary", 0))

    def _check(self, encoder, state):
        for handle in (encoder, state):
            if handle is not None and handle.generation != self.generation:
                raise WorkerRestarted("the recogniser's runtime was restarted during the decode")

    @contextlib.contextmanager
    def _restarts_named(self, encoder, state):
        """A request about `encoder` and `state` that a worker started again
        could not answer (it holds neither) fails saying so, rather than with
        the worker's word for a handle it never had."""
        try:
            yield
        except ModelNotLoaded:
            raise
        except RuntimeFailure:
            self._check(encoder, state)
            raise

    def _start(self):
        environment = dict(os.environ, QV_RECOGNISER_RUNTIME=runtime_folder(), **LARGE_ALLOCATIONS_MAPPED)
        try:
            self._process = subprocess.Popen([node_program(), "--expose-gc", _WORKER], stdin=subprocess.PIPE,
                                             stdout=subprocess.PIPE, env=environment)
        except FileNotFoundError:
            self._process = None
            raise NodeMissing("Node is not installed (%s was not found): install it with "
                              "`sudo apt install %s`" % (node_program(), NODE_PACKAGE))
        except OSError as error:
            self._process = None
            raise RuntimeBroken("Node could not be started (%s): %s" % (node_program(), error))
        for pipe in (self._process.stdin, self._process.stdout):
            _widen(pipe)
        self.generation += 1

    def _restart(self):
        """Starts a worker in place of one that died and loads the model into
        it, its files checked as at the first load. A file found damaged
        refuses this worker and every later one: what the reason names stays
        set aside until the program repairs it."""
        if self._refused:
            raise ModelNotLoaded(self._refused)
        self._start()
        try:
            self._load_checked(self._folder)
        except ModelDamaged as failure:
            self._refused = str(not_loaded(self._folder, failure))
            raise ModelNotLoaded(self._refused)

    def _stop(self):
        process, self._process = self._process, None
        if process is not None:
            try:
                process.stdin.close()
            except OSError:
                pass
            try:
                process.wait(2)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
            process.stdout.close()

    def _exchange(self, header, payload=b"", seconds=None):
        """Sends one request and reads its answer within `seconds` (by the
        request's kind when None). A worker that misses the deadline is ended
        and NotAnswered raised; one that answers another request than this
        one is out of step (EOFError)."""
        process = self._process
        number = next(self._requests)
        seconds = seconds or _SECONDS_BY_REQUEST.get(header["op"], ANSWER_SECONDS)
        text = json.dumps(dict(header, id=number)).encode("utf-8")
        watch = self._watchdog.watch(process, seconds, header["op"])
        try:
            process.stdin.write(struct.pack("<II", len(text), len(payload)) + text + payload)
            process.stdin.flush()
            lengths = self._read(process, 8)
            header_length, payload_length = struct.unpack("<II", lengths)
            answer = json.loads(self._read(process, header_length).decode("utf-8"))
            body = self._read(process, payload_length)
        except (OSError, EOFError, ValueError):
            if not watch.expired:
                raise
        finally:
            self._watchdog.done(watch)
        if watch.expired:
            self._stop()
            raise NotAnswered("the recogniser's runtime did not answer a %s within %.1f s and was ended"
                              % (header["op"], seconds))
        if answer.get("id") != number:
            raise EOFError("the worker answered request %s in place of %d" % (answer.get("id"), number))
        self._answered_at = time.monotonic()
        return answer, body

    @staticmethod
    def _read(process, count):
        chunks, left = [], count
        while left:
            chunk = process.stdout.read(left)
            if not chunk:
                raise EOFError("the worker ended (exit status %s)" % process.poll())
            chunks.append(chunk)
            left -= len(chunk)
        return b"".join(chunks)
