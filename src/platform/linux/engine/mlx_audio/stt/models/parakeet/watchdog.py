"""The deadline of a request to the recogniser's worker (`runtime.py`). A
worker that does not answer in time (stopped, swapped out, stuck in a run)
would hold every take behind it, and its answer, were it to come at last,
would be for a take the user has long given up on: it is ended instead. One
thread watches the request under way and kills the worker's own process
(SIGKILL to its PID alone) once the request's time is up, so that the pipe
read waiting for the answer ends at once."""

import threading
import time


class Watch:
    """The deadline of one request of kind `what`: `expired` tells whether its
    worker was ended for missing it."""

    def __init__(self, process, seconds, what):
        self.process = process
        self.what = what
        self.due = time.monotonic() + seconds
        self.expired = False


class Watchdog:
    """Watches one request at a time; thread-safe."""

    def __init__(self):
        self._condition = threading.Condition()
        self._watched = None
        self._thread = None

    def watch(self, process, seconds, what):
        """Starts watching a request of kind `what` to `process` that must be
        answered within `seconds`; end it with `done`."""
        watch = Watch(process, seconds, what)
        with self._condition:
            self._watched = watch
            if self._thread is None:
                self._thread = threading.Thread(target=self._run, name="worker deadline", daemon=True)
                self._thread.start()
            self._condition.notify()
        return watch

    def watched(self):
        """The request under way, or None."""
        with self._condition:
            return self._watched

    def done(self, watch):
        with self._condition:
            if self._watched is watch:
                self._watched = None

    def _run(self):
        with self._condition:
            while True:
                watch = self._watched
                if watch is None:
                    self._condition.wait()
                    continue
                left = watch.due - time.monotonic()
                if left > 0:
                    self._condition.wait(left)
                    continue
                self._watched = None
                watch.expired = True
                # Popen signals only a process it has not reaped yet, so no
                # other process that took over the number is ever hit.
                watch.process.kill()
