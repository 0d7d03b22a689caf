"""The recogniser's networks, run by ONNX Runtime in a Node worker process
(`runtime.js`) that this side starts and talks to over a pipe. The worker keeps
what the networks give (the encoder's output of a take, the decoder's state
after each token) under handles this side names; a handle is freed when the
Python object standing for it is collected.

The runtime is the engine environment's "runtime" folder (onnxruntime-node and
onnxruntime-common, as their npm packages ship them), or the folder named by
$QV_RECOGNISER_RUNTIME; Node is /usr/bin/node, or $QV_NODE.

A worker that dies (killed, out of memory) is started again for the next
request, which is retried once; what it held is gone, so a decode under way
fails with `RuntimeFailure` and the request that asked for it gets an error,
never a silent empty text. A worker started again checks the model's files
as the first load did, while it loads them: a file damaged since then fails
that request and every later one with the reason naming it. A model that will
not load fails every request with the loader's reason, `ModelNotLoaded`, until
the model is loaded again."""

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
import weakref

import numpy as np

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
    """Something the worker keeps for us; freed in the worker once collected,
    or at once by `free()` (which may be called more than once)."""

    def __init__(self, runtime, name):
        self.name = name
        self.generation = runtime.generation
        self.free = weakref.finalize(self, runtime.forget, name)


class Runtime:
    """One worker; thread-safe (requests are answered one at a time)."""

    def __init__(self, threads=THREADS):
        self._threads = threads
        self._lock = threading.Lock()
        self._process = None
        self._folder = None
        self._ids = itertools.count(1)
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
        handle = Handle(self, "e%d" % next(self._ids))
        header, _ = self.request({"op": "encode", "handle": handle.name},
                                 np.ascontiguousarray(samples, dtype="<f4").tobytes())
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
                                       "token": int(token)})
        into.generation = self.generation
        return np.frombuffer(payload, dtype="<f4"), into

    def score(self, encoder, tokens):
        """The log probability of `tokens` followed by the end of text."""
        self._check(encoder, None)
        with self._restarts_named(encoder, None):
            header, _ = self.request({"op": "score", "encoder": encoder.name, "tokens": [int(t) for t in tokens]})
        return float(header["score"])

    def voice(self, state, context, samples):
        """The voice activity detector run over `samples` (whole chunks of
        `VOICE_CHUNK` samples at 16 kHz) from its `state` and the `context`
        samples before them: the chance of speech in each chunk (float32) and
        the state after the last."""
        chunks = samples.size // VOICE_CHUNK
        payload = np.concatenate([np.asarray(state, dtype="<f4").reshape(-1), np.asarray(context, dtype="<f4"),
                                  np.asarray(samples, dtype="<f4")])
        _, answer = self.request({"op": "voice", "chunks": chunks}, payload.tobytes())
        values = np.frombuffer(answer, dtype="<f4")
        return values[:chunks].copy(), values[chunks:].copy()

    def check(self):
        """Raises unless the runtime answers with its model loaded (starting
        a worker that died again)."""
        self.request({"op": "check"})

    def forget(self, name):
        with self._forgotten_lock:
            self._forgotten.append(name)

    def request(self, header, payload=b""):
        with self._lock:
            if self._folder is None:
                raise ModelNotLoaded("no model is loaded")
            with self._forgotten_lock:
                forgotten, self._forgotten = self._forgotten, []
            for attempt in (0, 1):
                try:
                    if self._process is None:
                        # A new worker holds none of them.
                        forgotten = []
                        self._restart()
                    answer, body = self._exchange(dict(header, free=forgotten) if forgotten else header, payload)
                    break
                except (OSError, EOFError) as error:
                    self._stop()
                    if attempt:
                        raise RuntimeFailure("the recogniser's runtime stopped: %s" % error)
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
                raise RuntimeFailure("the recogniser's runtime was restarted during the decode")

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
        environment = dict(os.environ, QV_RECOGNISER_RUNTIME=runtime_folder())
        try:
            self._process = subprocess.Popen([node_program(), _WORKER], stdin=subprocess.PIPE,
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

    def _exchange(self, header, payload=b""):
        process = self._process
        text = json.dumps(dict(header, id=0)).encode("utf-8")
        process.stdin.write(struct.pack("<II", len(text), len(payload)) + text + payload)
        process.stdin.flush()
        lengths = self._read(process, 8)
        header_length, payload_length = struct.unpack("<II", lengths)
        answer = json.loads(self._read(process, header_length).decode("utf-8"))
        return answer, self._read(process, payload_length)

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
